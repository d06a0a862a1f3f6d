#pragma once

#include <string>
#include <string_view>

namespace veltrana {

// The folder of the running program's own file (/proc/self/exe on Linux), or an empty text when
// the system does not say.
std::string RunningProgramFolder();

// The first folder of `searchPath` (folders separated by ':', as PATH holds them; ';' on
// Windows) that holds an executable regular file named `name`, joined with the name; empty when
// none does. An empty folder in the list stands for the current folder, as the shell takes it.
// No shell is asked: the folders are looked into one by one.
std::string FindOnSearchPath(std::string_view name, std::string_view searchPath);

// The PATH of this process's environment, empty when it has none.
std::string SearchPathOfThisProcess();

// An absolute form of the path, taken from the current folder when it is relative, without "."
// and ".." parts. An empty path stays empty.
std::string AbsolutePath(const std::string& path);

// The current folder, or an empty text when it cannot be told.
std::string CurrentFolder();

}  // namespace veltrana
