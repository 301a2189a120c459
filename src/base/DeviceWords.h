#pragma once

// The words by which texts and log lines name the computer. Every text that names the device
// takes them from here, so that each build names its own device, and the wording of the other
// build stays in this one place. Both nouns are masculine ("el", "del").
namespace ojovela::device {

#if defined(__APPLE__)
inline constexpr const char* Computer = "Mac";
inline constexpr const char* computer = "Mac";
#else
inline constexpr const char* Computer = "Ordenador";
inline constexpr const char* computer = "ordenador";
#endif

}  // namespace ojovela::device
