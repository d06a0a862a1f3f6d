#include "frm_preview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSvgRenderer>
#include <QSvgWidget>
#include <QVBoxLayout>

#include "window_helpers.h"

namespace veltrana {

TfrmPreview::TfrmPreview(Maker make, QWidget* parent)
    : QWidget(parent, Qt::Window), make_(std::move(make)) {
  setObjectName("frmPreview");
  setWindowTitle("Preview");
  setMinimumSize(400, 300);
  resize(820, 860);

  svgPreview_ = new QSvgWidget(this);
  svgPreview_->setObjectName("svgPreview");
  // A whole tile keeps its shape whatever the window's size.
  svgPreview_->renderer()->setAspectRatioMode(Qt::KeepAspectRatio);

  lblCaption_ = new QLabel(this);
  lblCaption_->setObjectName("lblCaption");
  lblCaption_->setWordWrap(true);
  lblCaption_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  btnRefresh_ = new QPushButton("Refresh", this);
  btnRefresh_->setObjectName("btnRefresh");
  btnRefresh_->setFixedWidth(80);
  btnRefresh_->setToolTip("Draw the job as the main window holds it now");

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(svgPreview_, 1);
  layout->addWidget(lblCaption_);
  layout->addWidget(btnRefresh_, 0, Qt::AlignHCenter);

  connect(btnRefresh_, &QPushButton::clicked, this, &TfrmPreview::btnRefreshClick);
  CentreOnScreen(*this);
}

void TfrmPreview::btnRefreshClick() {
  const std::optional<Preview> preview = make_();
  if (!preview) return;
  svg_ = preview->svg;
  svgPreview_->load(QByteArray::fromStdString(svg_));
  svgPreview_->renderer()->setAspectRatioMode(Qt::KeepAspectRatio);
  svgPreview_->setVisible(!svg_.empty());
  QStringList lines;
  for (const std::string& line : preview->caption) lines << QString::fromStdString(line);
  lblCaption_->setText(lines.join("\n"));
}

QString TfrmPreview::CaptionText() const {
  return lblCaption_->text();
}

}  // namespace veltrana
