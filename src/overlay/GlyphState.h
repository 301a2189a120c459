#pragma once

namespace ojovela {

// What the face-lock glyph shows: the overlay and the enrollment and guide windows share it.
enum class GlyphState { idle, scanning, success, failure };

}  // namespace ojovela
