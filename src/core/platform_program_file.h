#pragma once
// Where the running program is, for the data and modules that an installed
// copy keeps beside its program file.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tamsel {

// The folder of the running program file; empty when the system does not say.
std::filesystem::path program_folder();

// The folder `name` beside the running program file, when there is one (as in
// the Windows installation, which bundles espeak-ng's data and out123's
// modules); nothing otherwise, where the libraries' own built-in places hold.
std::optional<std::filesystem::path> bundled_folder(std::string_view name);

// The path in the narrow form that a C library's fopen takes: the ANSI code
// page on Windows, where a name that the code page cannot hold (an
// installation under "C:\Users\Λίμνη") is given by its short 8.3 form
// instead; empty when there is no narrow form. UTF-8 elsewhere.
std::string narrow_path_for_c_library(const std::filesystem::path& path);

#ifdef _WIN32
// The same for the ANSI code page `code_page`: on a system set to "Use Unicode
// UTF-8" (65001) that is the UTF-8 form itself.
std::string narrow_path_for_c_library(const std::filesystem::path& path, unsigned code_page);
#endif

}  // namespace tamsel
