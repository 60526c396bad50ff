// Converts a shape predictor that dlib has serialised into the compact file that
// src/render/face/face_model.h describes: the leaf values are quantised and given Huffman codes.

#include <dlib/image_processing/shape_predictor.h>

#include <bit>
#include <cmath>
#include <iostream>
#include <map>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "write_output.h"

namespace tavrel {
namespace {

static_assert(std::endian::native == std::endian::little, "numbers are stored as they are held");

// In widths of the face's box, and about as fine as the floats that the leaves are added to. The
// predictor magnifies the least error: once a feature falls on another pixel, later trees take
// other branches. On a sharp portrait, the landmarks end on average 0.2 % of the face's width from
// those of the unconverted model (32 MB); a step of 1e-6 gives 1.1 % (22 MB), 1e-4 1.7 % (9 MB).
constexpr float kLeafStep = 0x1p-24f;

struct DlibModel {
  dlib::matrix<float, 0, 1> initial_shape;
  std::vector<std::vector<dlib::impl::regression_tree>> forests;
  std::vector<std::vector<unsigned long>> anchors;
  std::vector<std::vector<dlib::vector<float, 2>>> deltas;
};

DlibModel ReadDlibModel(const std::string& path) {
  int version = 0;
  DlibModel model;
  dlib::deserialize(path) >> version >> model.initial_shape >> model.forests >> model.anchors >>
      model.deltas;
  if (version != 1 || model.forests.empty() || model.forests[0].empty() || model.anchors.empty()) {
    throw std::runtime_error(path + " is not a shape predictor");
  }
  return model;
}

std::vector<int32_t> QuantiseLeaves(const DlibModel& model) {
  std::vector<int32_t> values;
  for (const auto& forest : model.forests) {
    for (const auto& tree : forest) {
      for (const auto& leaf : tree.leaf_values) {
        for (const float value : leaf) {
          values.push_back(static_cast<int32_t>(std::lrint(value / kLeafStep)));
        }
      }
    }
  }
  return values;
}

struct Code {
  uint64_t bits = 0;
  int length = 0;
};
using CodeTable = std::map<int32_t, Code>;

// Joins the two rarest groups of values until one is left; each join puts a bit before their codes.
CodeTable MakeHuffmanCodes(const std::vector<int32_t>& values) {
  std::unordered_map<int32_t, size_t> counts;
  for (const int32_t value : values) ++counts[value];
  std::multimap<size_t, std::vector<int32_t>> groups;
  for (const auto& [value, count] : std::map(counts.begin(), counts.end())) {
    groups.insert({count, {value}});
  }
  if (groups.size() < 2) throw std::runtime_error("the model's leaves are all the same");

  CodeTable codes;
  while (groups.size() > 1) {
    size_t count = 0;
    std::vector<int32_t> joined;
    for (const uint64_t bit : {0, 1}) {
      const auto rarest = groups.extract(groups.begin());
      count += rarest.key();
      for (const int32_t value : rarest.mapped()) {
        Code& code = codes[value];
        code.bits |= bit << code.length++;
        joined.push_back(value);
      }
    }
    groups.emplace(count, std::move(joined));
  }
  return codes;
}

class BitWriter {
 public:
  void Put(Code code) {
    pending_ = pending_ << code.length | code.bits;
    for (pending_count_ += code.length; pending_count_ >= 8; pending_count_ -= 8) {
      bytes_.push_back(static_cast<char>(pending_ >> (pending_count_ - 8)));
    }
  }

  /// The bits so far, padded with zeros to whole bytes.
  const std::string& Finish() {
    Put({.length = (8 - pending_count_) % 8});
    return bytes_;
  }

 private:
  std::string bytes_;
  uint64_t pending_ = 0;
  int pending_count_ = 0;
};

template <typename Stored, typename... Numbers>
void Put(std::string& file, Numbers... numbers) {
  if constexpr (std::is_integral_v<Stored>) {
    if (!(std::in_range<Stored>(numbers) && ...)) {
      throw std::runtime_error("the model is too large");
    }
  }
  for (const Stored stored : {static_cast<Stored>(numbers)...}) {
    file.append(reinterpret_cast<const char*>(&stored), sizeof stored);
  }
}

void BeginSection(std::string& file) { Put<uint64_t>(file, 0); }

void PutHeader(std::string& file, const DlibModel& model) {
  const int depth = std::countr_zero(model.forests[0][0].num_leaves());
  BeginSection(file);
  Put<uint64_t>(file, 0, model.forests.size(), model.forests[0].size(), depth,
                model.anchors[0].size(), model.initial_shape.size() / 2, 0);
  Put<uint32_t>(file, 0);
}

void PutTables(std::string& file, const DlibModel& model) {
  BeginSection(file);
  for (const float value : model.initial_shape) Put<float>(file, value);
  BeginSection(file);
  for (const auto& anchors : model.anchors) {
    for (const unsigned long anchor : anchors) Put<uint8_t>(file, anchor);
  }
  BeginSection(file);
  for (const auto& deltas : model.deltas) {
    for (const auto& delta : deltas) Put<float>(file, delta.x(), delta.y());
  }
  BeginSection(file);
  for (const auto& forest : model.forests) {
    for (const auto& tree : forest) {
      for (const auto& split : tree.splits) {
        Put<uint16_t>(file, split.idx1, split.idx2);
        Put<float>(file, split.thresh);
      }
    }
  }
}

void PutCodeTable(std::string& file, const CodeTable& codes) {
  BeginSection(file);
  Put<float>(file, kLeafStep);
  Put<uint64_t>(file, codes.size());
  for (const auto& [value, code] : codes) {
    Put<int32_t>(file, value);
    Put<uint8_t>(file, code.length);
    BitWriter bits;
    bits.Put(code);
    file += bits.Finish();
  }
}

void PutLeaves(std::string& file, const std::vector<int32_t>& values, const CodeTable& codes) {
  const std::unordered_map<int32_t, Code> code_of(codes.begin(), codes.end());
  BitWriter bits;
  for (const int32_t value : values) bits.Put(code_of.at(value));
  const std::string& stream = bits.Finish();
  BeginSection(file);
  Put<uint64_t>(file, stream.size());
  file += stream;
}

std::string Convert(const DlibModel& model) {
  const std::vector<int32_t> values = QuantiseLeaves(model);
  const CodeTable codes = MakeHuffmanCodes(values);
  std::string file;
  PutHeader(file, model);
  PutTables(file, model);
  PutCodeTable(file, codes);
  PutLeaves(file, values, codes);
  return file;
}

}  // namespace
}  // namespace tavrel

int main(int argc, char** argv) try {
  if (argc != 3) throw std::invalid_argument("usage: convert_face_model <dlib model> <output>");
  tavrel::WriteOutput(argv[2], tavrel::Convert(tavrel::ReadDlibModel(argv[1])));
  return 0;
} catch (const std::exception& error) {
  std::cerr << error.what() << '\n';
  return 1;
}
