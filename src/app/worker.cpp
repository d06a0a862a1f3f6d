#include "worker.h"

#include <QMetaObject>
#include <exception>
#include <utility>

#include "frm_main.h"

namespace veltrana {

void WindowReporter::Log(const std::string& text, bool toStatus) {
  Synchronously([&] { window_.LogMessage(text, toStatus); });
}

void WindowReporter::ResetProgress(int position, int max, int step) {
  Synchronously([&] { window_.ResetProgress(position, max, step); });
}

void WindowReporter::StepProgress() {
  Synchronously([&] { window_.StepProgress(); });
}

void WindowReporter::Synchronously(const std::function<void()>& call) {
  if (QThread::currentThread() == window_.thread()) {
    call();
    return;
  }
  // An exception must not cross the event loop: it is carried back to the worker.
  std::exception_ptr error;
  QMetaObject::invokeMethod(
      &window_,
      [&] {
        try {
          call();
        } catch (...) {
          error = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (error) std::rethrow_exception(error);
}

TMyThread::TMyThread(TfrmMain& window, RunFlags flags, std::atomic<bool>& cancel,
                     std::string batchFileName)
    : reporter_(window), context_{job_,   paths_,    flags,
                                  cancel, reporter_, std::move(batchFileName)} {
  context_.host = &window;
}

void TMyThread::run() {
  outcome_ = body_ ? body_(context_) : Execute(context_);
}

}  // namespace veltrana
