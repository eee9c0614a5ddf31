#pragma once
// The release the feedback service files submissions under: the package
// name and the program's version, which the build takes from the project.
namespace feedback {
inline constexpr const char* release = "ombrix-assistant@" OMBRIX_VERSION;
}
