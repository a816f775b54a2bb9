#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/byte_stream.h"

namespace cli {

// The files the program reads, one definition per system. Names are UTF-8 on every system;
// nothing is translated on the way. Every failure is an IoError whose message names the file,
// escaped as cli/shown_text.h shows it.

[[nodiscard]] std::unique_ptr<core::ByteSource> OpenInputFile(const std::string& name);

// Whether `input` (opened by OpenInputFile, or StandardInput) is the file `output` (standard
// output, or an output written through) writes, with bytes yet to read: what is written would be
// read again, and again, without end (`morvelin-cli ... list.txt >> list.txt`). As cat tells it:
// one regular file, the same device and inode (on Windows volume and file index), the input not
// at its end. Anything else is not.
[[nodiscard]] bool InputIsOutput(core::ByteSource& input, core::ByteSink& output);

// How many bytes `input` (as above) has left to read, where that is known and reading them
// cannot wait on another program: a regular file's. Nothing for a pipe, a terminal, a device.
[[nodiscard]] std::optional<std::uint64_t> BytesLeftToRead(core::ByteSource& input);

// The file names a FILE argument stands for. Windows shells leave * and ? to the program: there
// they are matched against the names in the argument's last component, directories, hidden and
// system files and the files -o writes left out, in the order Explorer shows them
// (cli/input/wildcards.h); a pattern that matches nothing is an IoError naming it. Elsewhere the
// shell has expanded them already, and the argument is its only name.
[[nodiscard]] std::vector<std::string> ExpandFileArgument(const std::string& argument);

}  // namespace cli
