#pragma once
// Where the running program is, for the data and modules that an installed
// copy keeps beside its program file.
#include <filesystem>
#include <optional>
#include <string_view>

namespace tamsel {

// The folder of the running program file; empty when the system does not say.
std::filesystem::path program_folder();

// The folder `name` beside the running program file, when there is one (as in
// the Windows installation, which bundles espeak-ng's data and out123's
// modules); nothing otherwise, where the libraries' own built-in places hold.
std::optional<std::filesystem::path> bundled_folder(std::string_view name);

}  // namespace tamsel
