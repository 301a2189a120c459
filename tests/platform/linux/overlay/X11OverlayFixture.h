#pragma once

namespace ojovela::test {
class PrivateXServer;
// The X server the test program's Qt application is connected to.
extern PrivateXServer* overlayXServer;
}  // namespace ojovela::test
