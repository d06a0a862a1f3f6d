#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "imagery/package_render.h"
#include "imagery/preview_svg.h"

class QLabel;
class QPushButton;
class QSvgWidget;
class QTabWidget;

namespace veltrana {

class PictureView;

// The Preview window: two pictures of the job in the main window, each with its caption below
// it, on the tabs "Plan" (tiles, area, image grid and, once generated, the new terrain by image)
// and "Package" (the generated package drawn from above as X-Plane will draw it), and Refresh.
class TfrmPreview : public QWidget {
  Q_OBJECT

 public:
  // `make` prepares the window's job and draws the plan, `makePackage` the package; nothing
  // means the main window refused (a run is active) and the window keeps what it shows. A
  // preview without a picture (an invalid job) shows only its caption, which then says why.
  using Maker = std::function<std::optional<Preview>()>;
  using PackageMaker = std::function<std::optional<PackagePicture>()>;
  TfrmPreview(Maker make, PackageMaker makePackage, QWidget* parent);

  // Refresh: draws the shown tab's picture of the job as the main window holds it now.
  void btnRefreshClick();
  // Shows the Package tab (true) or the Plan tab; a tab shown for the first time is drawn.
  void ShowPackage(bool package);

  // What the window shows: the plan's SVG (empty when none), the package's picture (empty when
  // none) and the shown tab's caption.
  const std::string& Svg() const { return svg_; }
  const RgbaImage& PackageImage() const { return packageImage_; }
  QString CaptionText() const;

 private:
  void tabPreviewChange(int index);
  void RefreshPlan();
  void RefreshPackage();

  Maker make_;
  PackageMaker makePackage_;
  QTabWidget* tabPreview_;
  QSvgWidget* svgPreview_;
  PictureView* imgPackage_;
  QLabel* lblCaption_;
  QPushButton* btnRefresh_;
  std::string svg_;
  RgbaImage packageImage_;
  QString planCaption_;
  QString packageCaption_;
  bool planDrawn_ = false;
  bool packageDrawn_ = false;
};

}  // namespace veltrana
