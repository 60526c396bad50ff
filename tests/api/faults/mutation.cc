/*
 * Damages file contents for the fault tests, drawing each choice from the caller's Random so that
 * a seed repeats it. Binary data gets a handful of byte edits or is simply cut short, while text
 * gets one to three edits of words and lines, with a byte edit now and then. Both work on their
 * own copy and stop once nothing is left, because the helpers need at least one byte to pick a
 * place.
 */
#include "api/faults/mutation.h"

#include <algorithm>
#include <cctype>

namespace tavrel::test {
namespace {

size_t PickPlace(size_t size, Random& random) {
  // With a size of 1000 and a limit of 48 this gives 0 to 47, mirrored below to 952 to 999.
  // Listing it twice makes the front the likeliest place.
  const size_t near_an_end = random.Below(std::min(size, random.Pick<size_t>({48, 400, 1500})));
  return random.Pick({near_an_end, near_an_end, size - 1 - near_an_end, random.Below(size)});
}

/// A number at the edge of its range, in two or four bytes of either order.
std::string EdgeNumber(Random& random) {
  const auto number = random.Pick<uint32_t>(
      {0, 1, 2, 0xFF, 0x1000, 0x7FFF, 0x8000, 0x7F800000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF});
  std::string bytes(reinterpret_cast<const char*>(&number), random.Pick({2, 4}));
  if (random.OneIn(2)) std::ranges::reverse(bytes);
  return bytes;
}

void MutateOnce(std::string& bytes, Random& random) {
  const size_t at = PickPlace(bytes.size(), random);
  // At least 1 and at most what remains after `at`, so a fill, drop or repeat stays inside the
  // data.
  const size_t length = 1 + random.Below(std::min<size_t>(bytes.size() - at, 600));
  const int way = random.Between(0, 15);
  if (way < 5) {
    bytes[at] = static_cast<char>(bytes[at] ^ 1 << random.Below(8));
  } else if (way < 8) {
    bytes[at] = static_cast<char>(random.Below(256));
  } else if (way < 12) {
    const std::string number = EdgeNumber(random);
    // Near the end, replace drops fewer bytes than it writes, so the data can grow slightly.
    bytes.replace(at, number.size(), number);
  } else if (way == 12) {
    bytes.replace(at, length, length, random.Pick({'\0', '\xFF'}));
  } else if (way == 13) {
    bytes.erase(at, length);
  } else if (way == 14) {
    bytes.insert(random.Below(bytes.size()), bytes.substr(at, length));
  } else {
    bytes.resize(at);
  }
}

struct Span {
  size_t start = 0;
  size_t length = 0;
};

/// The word, number or quoted text at or after a random place.
Span PickWord(const std::string& text, Random& random) {
  const auto in_word = [&](size_t at) {
    const auto letter = static_cast<unsigned char>(text[at]);
    return std::isalnum(letter) || letter == '.' || letter == '"' || letter == '_';
  };
  // If no word follows, both loops stop at the end and the span is empty.
  size_t start = random.Below(text.size());
  while (start < text.size() && !in_word(start)) ++start;
  size_t end = start;
  while (start > 0 && in_word(start - 1)) --start;
  while (end < text.size() && in_word(end)) ++end;
  return {start, end - start};
}

Span PickLine(const std::string& text, Random& random) {
  // Without an earlier line break rfind returns npos, and adding 1 wraps it to 0, the start of the
  // text.
  const size_t start = text.rfind('\n', random.Below(text.size())) + 1;
  // The span includes its line break, or ends with the text on the last line.
  return {start, std::min(text.find('\n', start), text.size() - 1) + 1 - start};
}

std::string OddNumber(Random& random) {
  return random.Pick({"0", "-1", "0.0", "1e-30", "1e-320", "1e18", "1e39", "-1e308", "1e999", "256",
                      "2147483648", "99999999999999999999"});
}

std::string OddValue(Random& random) {
  if (random.OneIn(8)) return '"' + std::string(5000, 'x') + '"';
  if (random.OneIn(8)) return std::string(5000, '[');
  return random.Pick({"", "null", "true", "[]", "{}", "[[]]", "[null]", "\"\"", "\".\"", "\"%s%n\"",
                      "\"/dev/zero\"", "\"\\u0000\""});
}

void MutateWordOrLine(std::string& text, Random& random) {
  const Span word = PickWord(text, random);
  const Span other = PickWord(text, random);
  const Span line = PickLine(text, random);
  // An empty span at the end reads the terminating null, which is no digit.
  const bool is_number = std::isdigit(static_cast<unsigned char>(text[word.start]));
  const int way = random.Between(0, 7);
  // A number is replaced in seven of eight ways, by an odd value for 0 and an odd number for 1 to
  // 6. Other words reach the copying, dropping and repeating below.
  if (way < 3 || (is_number && way < 7)) {
    text.replace(word.start, word.length, is_number && way ? OddNumber(random) : OddValue(random));
  } else if (way < 5) {
    text.replace(word.start, word.length, text.substr(other.start, other.length));
  } else if (way == 5) {
    text.erase(line.start, line.length);
  } else if (way == 6) {
    text.insert(line.start, text.substr(line.start, line.length));
  } else {
    MutateOnce(text, random);
  }
}

}  // namespace

std::string MutateBytes(std::string bytes, Random& random) {
  if (random.OneIn(8)) return bytes.substr(0, random.Below(bytes.size()));
  for (int left = random.Pick({1, 2, 4, 8, 16}); left > 0 && !bytes.empty(); --left) {
    MutateOnce(bytes, random);
  }
  return bytes;
}

std::string MutateText(std::string text, Random& random) {
  for (int left = random.Between(1, 3); left > 0 && !text.empty(); --left) {
    MutateWordOrLine(text, random);
  }
  return text;
}

}  // namespace tavrel::test
