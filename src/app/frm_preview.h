#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "imagery/preview_svg.h"

class QLabel;
class QPushButton;
class QSvgWidget;

namespace veltrana {

// The Preview window: the picture of the plan for the job in the main window (tiles, area, image
// grid and, once generated, the new terrain by image), its caption below it, and Refresh.
class TfrmPreview : public QWidget {
  Q_OBJECT

 public:
  // `make` prepares the window's job and draws it; nothing means the main window refused (a run
  // is active) and the window keeps what it shows. A preview without a picture (an invalid job)
  // shows only its caption, which then says why.
  using Maker = std::function<std::optional<Preview>()>;
  TfrmPreview(Maker make, QWidget* parent);

  // Refresh: draws the job as the main window holds it now.
  void btnRefreshClick();

  // What the window shows: the picture's SVG (empty when none) and the caption's lines.
  const std::string& Svg() const { return svg_; }
  QString CaptionText() const;

 private:
  Maker make_;
  QSvgWidget* svgPreview_;
  QLabel* lblCaption_;
  QPushButton* btnRefresh_;
  std::string svg_;
};

}  // namespace veltrana
