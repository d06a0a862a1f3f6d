#include "frm_preview.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QSvgWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include "window_helpers.h"

namespace veltrana {

// The package's picture, scaled to fit the widget with its shape kept.
class PictureView : public QWidget {
 public:
  explicit PictureView(QWidget* parent) : QWidget(parent) {}
  void SetImage(const RgbaImage& image) {
    image_ = image.pixels.empty() ? QImage()
                                  : QImage(image.pixels.data(), image.width, image.height,
                                           image.width * 4, QImage::Format_RGBA8888)
                                        .copy();
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (image_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize size = image_.size().scaled(this->size(), Qt::KeepAspectRatio);
    const QRect target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(),
                       size.height());
    painter.drawImage(target, image_);
  }

 private:
  QImage image_;
};

TfrmPreview::TfrmPreview(Maker make, PackageMaker makePackage, QWidget* parent)
    : QWidget(parent, Qt::Window), make_(std::move(make)), makePackage_(std::move(makePackage)) {
  setObjectName("frmPreview");
  setWindowTitle("Preview");
  setMinimumSize(400, 300);
  resize(820, 860);

  svgPreview_ = new QSvgWidget(this);
  svgPreview_->setObjectName("svgPreview");
  // A whole tile keeps its shape whatever the window's size.
  svgPreview_->renderer()->setAspectRatioMode(Qt::KeepAspectRatio);

  imgPackage_ = new PictureView(this);
  imgPackage_->setObjectName("imgPackage");

  tabPreview_ = new QTabWidget(this);
  tabPreview_->setObjectName("tabPreview");
  tabPreview_->addTab(svgPreview_, "Plan");
  tabPreview_->addTab(imgPackage_, "Package");
  tabPreview_->setTabToolTip(0, "The tiles, the area, the image grid and the new terrain by image");
  tabPreview_->setTabToolTip(1, "The generated package from above as X-Plane will draw it");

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
  layout->addWidget(tabPreview_, 1);
  layout->addWidget(lblCaption_);
  layout->addWidget(btnRefresh_, 0, Qt::AlignHCenter);

  connect(btnRefresh_, &QPushButton::clicked, this, &TfrmPreview::btnRefreshClick);
  connect(tabPreview_, &QTabWidget::currentChanged, this, &TfrmPreview::tabPreviewChange);
  CentreOnScreen(*this);
}

void TfrmPreview::btnRefreshClick() {
  if (tabPreview_->currentIndex() == 1) {
    RefreshPackage();
  } else {
    RefreshPlan();
  }
}

void TfrmPreview::ShowPackage(bool package) {
  tabPreview_->setCurrentIndex(package ? 1 : 0);
}

void TfrmPreview::tabPreviewChange(int index) {
  if (index == 1 && !packageDrawn_) RefreshPackage();
  if (index == 0 && !planDrawn_) RefreshPlan();
  lblCaption_->setText(index == 1 ? packageCaption_ : planCaption_);
}

void TfrmPreview::RefreshPlan() {
  const std::optional<Preview> preview = make_();
  if (!preview) return;
  planDrawn_ = true;
  svg_ = preview->svg;
  svgPreview_->load(QByteArray::fromStdString(svg_));
  svgPreview_->renderer()->setAspectRatioMode(Qt::KeepAspectRatio);
  svgPreview_->setVisible(!svg_.empty());
  QStringList lines;
  for (const std::string& line : preview->caption) lines << QString::fromStdString(line);
  planCaption_ = lines.join("\n");
  if (tabPreview_->currentIndex() == 0) lblCaption_->setText(planCaption_);
}

void TfrmPreview::RefreshPackage() {
  const std::optional<PackagePicture> picture = makePackage_();
  if (!picture) return;
  packageDrawn_ = true;
  packageImage_ = picture->image;
  imgPackage_->SetImage(packageImage_);
  QStringList lines;
  for (const std::string& line : picture->lines) lines << QString::fromStdString(line);
  packageCaption_ = lines.join("\n");
  if (tabPreview_->currentIndex() == 1) lblCaption_->setText(packageCaption_);
}

QString TfrmPreview::CaptionText() const {
  return lblCaption_->text();
}

}  // namespace veltrana
