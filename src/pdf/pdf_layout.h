// How a sheet is cut into printed pages and what each page draws: bands of
// rows and columns, the page geometry, and one page's content stream.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pdf/pdf_image.h"
#include "pdf/pdf_options.h"

namespace quern {
class Sheet;
}

namespace quern::pdf {

class Face;

// A run of rows or columns printed together; empty when last < first.
struct Band {
  int first = 0;
  int last = -1;
};

// Cuts items start..end into bands of at most avail points each (a band
// always takes at least one item), balanced so pages are about equally full.
std::vector<Band> split(int start, int end, double avail, const std::function<double(int)>& size);

// Everything in points, computed once per document.
struct PageGeometry {
  double width = 0, height = 0;  // W, H
  double k = 0.75;               // points per sheet pixel
  double fontSize = 0, margin = 0;
  int rows = 1, cols = 1;              // R, C: used rows and columns, at least 1
  int frozenRows = 0, frozenCols = 0;  // FR, FC
  double labelWidth = 0;      // L: row numbers
  double headingHeight = 0;   // G: column letters
  double top = 0, bottom = 0;  // T, B: the grid area
  double frozenWidth = 0, frozenHeight = 0;  // FW, FH
};

// Page size, scale (fitted to the width when asked), bands' room.
PageGeometry pageGeometry(const Sheet& sheet, const PdfOptions& options, Face* mono);

// One page: its column band and row band (frozen ones come on top).
struct PagePlan {
  Band cols;
  Band rows;
};

// The bands the used area is cut into. Pages run down the first column
// band, then down the next: page i (from 0) is column band i / rows and
// row band i % rows. Pages are produced one at a time, so a sheet that would
// need millions of them is refused without building a list first.
struct Pagination {
  std::vector<Band> colBands;
  std::vector<Band> rowBands;

  size_t count() const { return colBands.size() * rowBands.size(); }
  PagePlan page(size_t i) const {
    return {colBands[i / rowBands.size()], rowBands[i % rowBands.size()]};
  }
};

Pagination paginate(const Sheet& sheet, const PageGeometry& geometry);

// What a page needs besides the sheet: the two faces, the loaded plot
// pictures by anchor key, and its place in the document.
struct PageInput {
  const Sheet* sheet = nullptr;
  const PdfOptions* options = nullptr;
  const PageGeometry* geometry = nullptr;
  Face* serif = nullptr;
  Face* mono = nullptr;
  Face* serifBold = nullptr;  // null: bold text is the regular face stroked
  Face* monoBold = nullptr;
  const std::vector<Image>* images = nullptr;
  const std::map<uint64_t, size_t>* imageOfSpill = nullptr;  // anchor key -> image
  int number = 1, count = 1;
};

struct DrawnPage {
  std::string content;  // the content stream
  std::string xobjects;  // "/Im1 14 0 R " for each picture drawn, or empty
};

DrawnPage drawPage(const PageInput& input, const PagePlan& plan);

}  // namespace quern::pdf
