#include "frm_msg.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "dialogs.h"
#include "platform/file_ops.h"
#include "platform/text_file_writer.h"
#include "window_helpers.h"

namespace veltrana {

TfrmMsg::TfrmMsg(Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), dialogs_(dialogs) {
  setObjectName("frmMsg");
  setWindowTitle("Message Log");
  setMinimumSize(440, 200);
  resize(440, 200);

  mmoMsg_ = new QPlainTextEdit(this);
  mmoMsg_->setObjectName("mmoMsg");
  mmoMsg_->setReadOnly(true);
  mmoMsg_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

  btnSaveLog_ = new QPushButton("Save Log", this);
  btnSaveLog_->setObjectName("btnSaveLog");
  btnSaveLog_->setFixedWidth(80);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(mmoMsg_, 1);
  layout->addWidget(btnSaveLog_, 0, Qt::AlignHCenter);

  connect(btnSaveLog_, &QPushButton::clicked, this, &TfrmMsg::btnSaveLogClick);
  CentreOnScreen(*this);
}

void TfrmMsg::AppendLine(const std::string& text) {
  lines_.push_back(text);
  mmoMsg_->appendPlainText(QString::fromStdString(text));
}

void TfrmMsg::btnSaveLogClick() {
  const QString chosen = dialogs_.SaveFileName(this, "Save the log file to ... (*.txt)", "*.txt");
  if (chosen.isEmpty()) return;
  const std::string name = FromQtPath(chosen);
  if (FileExists(name) &&
      !dialogs_.AskYesNo(this, "Overwrite?",
                         "The file you selected already exists.  Overwrite it?")) {
    return;
  }
  try {
    TextFileWriter writer(name);
    for (const std::string& line : lines_) writer.WriteLine(line);
    writer.Commit();
  } catch (const std::exception& e) {
    dialogs_.ShowError(this, QString::fromStdString(e.what()));
  }
}

}  // namespace veltrana
