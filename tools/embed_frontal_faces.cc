// Writes the source file that defines SerializedFrontalFaces().
//
// dlib keeps its frontal face detector as compressed text, and unpacking it is all that the tracker
// would need libdlib for. Unpacking it here spares every host that library, its start-up code and a
// quarter of a second.

#include <dlib/image_processing/frontal_face_detector.h>

#include <iomanip>
#include <iostream>
#include <sstream>

#include "write_output.h"

int main(int argc, char** argv) try {
  if (argc != 2) throw std::invalid_argument("usage: embed_frontal_faces <output.cc>");

  std::ostringstream source;
  source << "#include \"render/face/frontal_faces.h\"\n\n"
            "std::string_view tavrel::SerializedFrontalFaces() {\n"
            "  static constexpr char kBytes[] = \""
         << std::oct << std::setfill('0');
  for (const unsigned char byte : dlib::get_serialized_frontal_faces()) {
    source << '\\' << std::setw(3) << unsigned{byte};
  }
  source << "\";\n  return {kBytes, sizeof kBytes - 1};\n}\n";
  tavrel::WriteOutput(argv[1], source.str());
  return 0;
} catch (const std::exception& error) {
  std::cerr << error.what() << '\n';
  return 1;
}
