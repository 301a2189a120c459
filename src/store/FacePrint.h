#pragma once

#include <vector>

namespace ojovela {

// A face print: the vector of 32-bit floats the face engine computes for one face.
using FacePrint = std::vector<float>;
// The prints of one scan.
using FaceScan = std::vector<FacePrint>;

// The kind of camera a print was taken with. An infrared picture of a face is not a colour
// one, so prints of one kind are never compared with prints of the other.
enum class CameraKind { colour, infrared };

}  // namespace ojovela
