/*
 * Compiles a German locale into a temporary folder and switches the whole process to it, until the
 * destructor sets "C".
 */
#include "support/comma_locale.h"

#include <clocale>
#include <cstdlib>
#include <stdexcept>

namespace tavrel::test {

CommaLocale::CommaLocale() {
  RunCommand("localedef -i de_DE -f ISO-8859-1 " + Quote(folder_ / "de_DE"));
  // setlocale searches LOCPATH, so it must be set first.
  setenv("LOCPATH", folder_.path().c_str(), 1);
  const bool set = setlocale(LC_ALL, "de_DE") != nullptr;
  unsetenv("LOCPATH");
  if (!set || *localeconv()->decimal_point != ',') throw std::runtime_error("no German locale");
}

CommaLocale::~CommaLocale() { setlocale(LC_ALL, "C"); }

}  // namespace tavrel::test
