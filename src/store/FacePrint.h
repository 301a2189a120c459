#pragma once

#include <vector>

namespace ojovela {

// A face print: the vector of 32-bit floats the face engine computes for one face.
using FacePrint = std::vector<float>;
// The prints of one scan.
using FaceScan = std::vector<FacePrint>;

}  // namespace ojovela
