#pragma once

#include <string>
#include <vector>

namespace veltrana {

// The runner of a run's outside programs. It also owns the run's temporary folder (made on
// first use), removed with everything in it when the runner is released.
class ToolProcess {
 public:
  ToolProcess() = default;
  ~ToolProcess();
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;

  // Runs the program with these arguments to its end and returns its exit status. Throws IoError
  // when the program cannot be started.
  int Run(const std::string& program, const std::vector<std::string>& args);

  // A new, empty folder inside the run's temporary folder.
  std::string NewScratchFolder();
  // Removes the run's temporary folder now.
  void Release();

 private:
  std::string root_;
  int scratchCount_ = 0;
};

// A new folder of the run's temporary folder that goes, with everything in it, when this does.
class ScratchFolder {
 public:
  explicit ScratchFolder(ToolProcess& tools) : path_(tools.NewScratchFolder()) {}
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace veltrana
