/*
 * Writes small weight manifests and their binary shards to a temporary folder and reads them back
 * as named float tensors. The good case checks that shards are joined and quantised bytes are
 * expanded. The bad cases check that a wrong manifest or too little data gives no result, with an
 * error that names the tensor or the file at fault.
 */
#include "platform/linux/face/TfjsWeights.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/TempDir.h"

namespace ojovela::linux_platform {
namespace {

// Copies the floats as they lie in memory, in the machine's own byte order.
std::string floatBytes(std::initializer_list<float> values) {
    std::string bytes;
    for (float v : values) bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    return bytes;
}

// In stream order, plain takes 2 × 1 floats, or 8 bytes, and packed takes 3 single bytes: 11 bytes
// over both shards.
constexpr const char* kManifest = R"([{"paths": ["a.bin", "b.bin"], "weights": [
  {"name": "plain", "shape": [2, 1], "dtype": "float32"},
  {"name": "packed", "shape": [3], "dtype": "float32",
   "quantization": {"dtype": "uint8", "scale": 0.5, "min": -1.0}}]}])";

class TfjsWeightsTest : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so no test finds another's files or error
    // text.
    test::TempDir dir;
    std::string error;
};

TEST_F(TfjsWeightsTest, ReadsFloatAndQuantisedTensorsAcrossShards) {
    test::writeFile(dir / "m.json", kManifest);
    // The shards form one stream: the second float straddles the two files.
    const auto floats = floatBytes({1.5f, -2.25f});
    test::writeFile(dir / "a.bin", floats.substr(0, 6));
    // The length is given because the first byte is zero: without it the string would end there
    // and be empty.
    test::writeFile(dir / "b.bin", floats.substr(6) + std::string("\x00\x02\xff", 3));

    const auto weights = TfjsWeights::read(dir / "m.json", error);
    ASSERT_TRUE(weights) << error;
    const auto& plain = weights->tensors.at("plain");
    EXPECT_EQ(plain.shape, (std::vector<long>{2, 1}));
    EXPECT_EQ(plain.values, (std::vector<float>{1.5f, -2.25f}));
    // q × scale + min
    EXPECT_EQ(weights->tensors.at("packed").values, (std::vector<float>{-1.0f, 0.0f, 126.5f}));
}

TEST_F(TfjsWeightsTest, RefusesBrokenFiles) {
    struct Case {
        const char* what;
        std::string manifest;
        std::string shard;
        std::string expected;
    };
    // The short cases ask for four values and supply three: 12 bytes instead of 16 as floats, 3
    // instead of 4 as quantised bytes. Errors in one tensor's data start with its name, errors in
    // the manifest's structure with the file's name.
    const std::vector<Case> cases = {
        {"short shard", R"([{"paths": ["a.bin"], "weights": [{"name": "w", "shape": [4],
          "dtype": "float32"}]}])",
         floatBytes({1, 2, 3}), "w: faltan datos"},
        {"short quantised", R"([{"paths": ["a.bin"], "weights": [{"name": "q", "shape": [4],
          "dtype": "float32", "quantization": {"dtype": "uint8", "scale": 1, "min": 0}}]}])",
         "abc", "q: faltan datos"},
        {"other quantisation", R"([{"paths": ["a.bin"], "weights": [{"name": "q", "shape": [1],
          "dtype": "float32", "quantization": {"dtype": "uint16", "scale": 1, "min": 0}}]}])",
         "abcd", "q: cuantización no admitida"},
        {"missing shard", R"([{"paths": ["gone.bin"], "weights": []}])", "",
         "no se pudo leer " + (dir / "gone.bin").string()},
        // Refused before a single value is allocated: the shape claims 4 GB.
        {"shape beyond the data", R"([{"paths": ["a.bin"], "weights": [{"name": "w",
          "shape": [1073741824], "dtype": "float32"}]}])",
         floatBytes({1}), "w: faltan datos"},
        // The product wraps around to 0 in 64 bits: it must not pass for an empty tensor.
        {"shape that overflows", R"([{"paths": ["a.bin"], "weights": [{"name": "w",
          "shape": [4294967296, 4294967296], "dtype": "float32"}]}])",
         "", "m.json: tensor demasiado grande"},
        {"fractional dimension", R"([{"paths": ["a.bin"], "weights": [{"name": "w",
          "shape": [1e300], "dtype": "float32"}]}])",
         floatBytes({1}), "m.json: dimensión no entera"},
        {"nested too deep", "[" + std::string(100'000, '[') + std::string(100'000, ']') + "]", "",
         "m.json: anidado demasiado hondo"},
        {"shard outside the folder", R"([{"paths": ["../a.bin"], "weights": []}])", "",
         "no se pudo leer " + (dir / "../a.bin").string()},
    };
    for (const auto& c : cases) {
        test::writeFile(dir / "m.json", c.manifest);
        // Written for every case, even those whose manifest points at another shard.
        test::writeFile(dir / "a.bin", c.shard);
        // Otherwise a message left by the previous case could pass for this one's.
        error.clear();
        EXPECT_FALSE(TfjsWeights::read(dir / "m.json", error)) << c.what;
        EXPECT_EQ(error, c.expected) << c.what;
    }

    // Cut-off JSON. Only the file name at the front of the message is checked, not the parser's
    // wording.
    test::writeFile(dir / "m.json", "[{");
    EXPECT_FALSE(TfjsWeights::read(dir / "m.json", error));
    EXPECT_EQ(error.rfind("m.json: ", 0), 0u) << error;
    // A manifest that cannot be opened is reported with its full path, in the same words as a
    // missing shard.
    EXPECT_FALSE(TfjsWeights::read(dir / "none.json", error));
    EXPECT_EQ(error, "no se pudo leer " + (dir / "none.json").string());
}

}  // namespace
}  // namespace ojovela::linux_platform
