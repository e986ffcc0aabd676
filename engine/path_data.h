#pragma once

namespace paxodor::engine {

// MuPDF's XPS reader loops forever on some malformed path data ("M 10,10 L 20,20 Z"). It
// reads the data as tokens, a letter or a number each; a command takes as many tokens as
// it needs, whatever they are, and a number where a command is expected repeats the
// command before it. When that command is a close, or needs more tokens than are left,
// the reader takes it again at the same place, without end ("M 1", "L 1,2,3", "Z 5").
// Each such number is overwritten with spaces here, in place, which leaves the reading of
// everything else as it was. Returns whether anything changed.
bool blankStrayPathNumbers(char* data);

}  // namespace paxodor::engine
