#pragma once

#include <kavro/Matrix4x4.h>

#include <cstddef>
#include <functional>
#include <string>

namespace OrvaneTest
{

// The depth of the chains of links the tests build of most kinds: past the 14,000 to 17,000 links at which a
// walk that recursed once a link through sprites overflowed the program's 8 MiB stack.
constexpr size_t DeepChainLevels = 20000;

// Runs f on a thread of its own and waits for it. Its stack is too small for code that calls itself once a
// level of a chain of levels links (a call takes at least 16 bytes: its return address, kept aligned), so such
// code crashes the test; code that walks the chain in a loop does not. levels: 5,000 at least.
void RunOnSmallStack(size_t levels, const std::function<void()>& f);

// The 16 values of the matrix as the hexadecimal words of their bits, row by row: compared as text, it shows
// which value changed, by any amount.
std::string MatrixBits(const Kavro::Matrix4x4& m);

} // namespace OrvaneTest
