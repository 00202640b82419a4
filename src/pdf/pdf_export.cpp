/*
 * Builds a whole PDF in memory and then writes it out. It loads the fonts through FreeType,
 * measures and paginates the sheet and loads the plot pictures. Next it reserves an object number
 * for every part before writing any, so pages can refer to fonts, pictures and contents by number.
 * Pages go out first, then pictures and font programs, then the page tree, catalog and information
 * dictionary. finish assembles the bytes and replaceFile puts them at the path.
 */
#include "pdf/pdf_export.h"

#include <map>
#include <memory>
#include <vector>

#include "pdf/pdf_face.h"
#include "pdf/pdf_image.h"
#include "pdf/pdf_layout.h"
#include "pdf/pdf_writer.h"
#include "platform/file_system.h"
#include "sheet/sheet.h"

namespace quern {

using namespace pdf;  // the document parts below are all the PDF writer's

namespace {

// The second line carries bytes above 127, the usual mark that the file holds binary data.
constexpr char kHeader[] = "%PDF-1.6\n%\xE2\xE3\xCF\xD3\n";

// Frees the FreeType handle on every return, the early failures included.
struct FreeTypeLibrary {
  FT_Library library = nullptr;
  ~FreeTypeLibrary() {
    if (library) FT_Done_FreeType(library);
  }
};

// Each face needs five objects: the Type0 font, its CID font, the descriptor, the font file and
// the ToUnicode map. They are reserved here and filled in by Face::embed.
void allocateFace(Writer* w, Face* face) {
  face->type0Obj = w->allocate();
  face->cidObj = w->allocate();
  face->descriptorObj = w->allocate();
  face->fileObj = w->allocate();
  face->toUnicodeObj = w->allocate();
}

// Plot pictures in the order of the sheet's spills; a file that does not
// load is left out.
void loadImages(const Sheet& sheet, const PdfOptions& o, std::vector<Image>* images,
                std::map<uint64_t, size_t>* imageOfSpill) {
  // With plots off no picture loads and imageOfSpill stays empty.
  if (!o.plots) return;
  for (const auto& [key, spill] : sheet.spills) {
    if (spill.plotPath.empty()) continue;
    Image image;
    if (!loadImage(spill.plotPath, o.paper, &image)) continue;
    // Names count over loaded pictures only, so a skipped file leaves no gap; imageOfSpill maps
    // the spill's key to the index in images.
    image.name = "Im" + std::to_string(images->size() + 1);
    (*imageOfSpill)[key] = images->size();
    images->push_back(std::move(image));
  }
}

std::string pageObject(const std::vector<Face*>& faces, const PageGeometry& g, const DrawnPage& page,
                       int contentObj) {
  std::string r = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + fmt(g.width) + " " +
                  fmt(g.height) + "] /Resources << /Font <<";
  // Every page lists all faces among its font resources, whether it uses them or not.
  for (const Face* face : faces) r += " /" + face->resName + " " + std::to_string(face->type0Obj) + " 0 R";
  r += " >>";
  if (!page.xobjects.empty()) r += " /XObject << " + page.xobjects + ">>";
  r += " >> /Contents " + std::to_string(contentObj) + " 0 R >>";
  return r;
}


}  // namespace

bool exportSheetPdf(const std::string& path, const Sheet& sheet, const PdfOptions& o,
                    std::string* err) {
  // Only the serif font is required; the mono face falls back to it below.
  if (o.serifFont.empty()) {
    *err = "no font to embed";
    return false;
  }
  FreeTypeLibrary ft;
  if (FT_Init_FreeType(&ft.library) != 0) {
    *err = "FreeType init failed";
    return false;
  }
  // Declared after the library so they are released before it.
  auto serif = std::make_unique<Face>();
  auto mono = std::make_unique<Face>();
  // Either load failure returns with the face's own message already in *err.
  if (!serif->load(ft.library, o.serifFont, "F1", "QuernSerif", err) ||
      !mono->load(ft.library, o.monoFont.empty() ? o.serifFont : o.monoFont, "F2", "QuernMono",
                  err))
    return false;

  // The bold faces only where a bold cell needs them.
  std::unique_ptr<Face> serifBold, monoBold;
  // A bold face that fails to load is dropped without a message (it goes to ignored), leaving its
  // PageInput pointer null.
  if (sheet.anyBold()) {
    std::string ignored;
    serifBold = std::make_unique<Face>();
    if (o.serifBoldFont.empty() || !serifBold->load(ft.library, o.serifBoldFont, "F3", "QuernSerifBold", &ignored))
      serifBold.reset();
    monoBold = std::make_unique<Face>();
    if (o.monoBoldFont.empty() || !monoBold->load(ft.library, o.monoBoldFont, "F4", "QuernMonoBold", &ignored))
      monoBold.reset();
  }
  std::vector<Face*> faces = {serif.get(), mono.get()};
  if (serifBold) faces.push_back(serifBold.get());
  if (monoBold) faces.push_back(monoBold.get());

  // Cell geometry is measured with the mono face.
  const PageGeometry geometry = pageGeometry(sheet, o, mono.get());
  const Pagination pages = paginate(sheet, geometry);
  const size_t pageCount = pages.count();
  // The page count is checked before any picture loads or any object is reserved.
  if (pageCount > kMaxPdfPages) {
    *err = "too many pages to print: " + std::to_string(pageCount);
    return false;
  }
  std::vector<Image> images;
  std::map<uint64_t, size_t> imageOfSpill;
  loadImages(sheet, o, &images, &imageOfSpill);

  Writer w;
  w.out = kHeader;
  // compact turns on stream compression here and font subsetting in embed.
  w.compress = o.compact;
  // Reservation order: catalog, tree, info, the five objects of each face, the pictures, then a
  // page and content pair for each page.
  const int catalog = w.allocate(), tree = w.allocate(), info = w.allocate();
  for (Face* face : faces) allocateFace(&w, face);
  for (Image& image : images) image.obj = w.allocate();
  std::vector<int> pageObjs, contentObjs;
  for (size_t i = 0; i < pageCount; ++i) {
    pageObjs.push_back(w.allocate());
    contentObjs.push_back(w.allocate());
  }

  PageInput input;
  input.sheet = &sheet;
  input.options = &o;
  input.geometry = &geometry;
  input.serif = serif.get();
  input.mono = mono.get();
  input.serifBold = serifBold.get();
  input.monoBold = monoBold.get();
  input.images = &images;
  input.imageOfSpill = &imageOfSpill;
  input.count = int(pageCount);
  for (size_t i = 0; i < pageCount; ++i) {
    input.number = int(i + 1);
    const DrawnPage page = drawPage(input, pages.page(i));
    w.beginStream(contentObjs[i], "", page.content);
    w.begin(pageObjs[i], pageObject(faces, geometry, page, contentObjs[i]));
  }
  for (const Image& image : images)
    w.beginStream(image.obj,
                  "/Type /XObject /Subtype /Image /Width " + std::to_string(image.width) +
                      " /Height " + std::to_string(image.height) +
                      " /ColorSpace /DeviceRGB /BitsPerComponent 8",
                  image.rgb);
  // Faces are embedded only after every page is drawn, because embed builds the widths, the
  // Unicode map and any subset from the glyphs that shape recorded.
  for (const Face* face : faces) face->embed(&w, o.compact);

  std::string kids;
  for (int n : pageObjs) kids += std::to_string(n) + " 0 R ";
  w.begin(tree, "<< /Type /Pages /Count " + std::to_string(pageCount) + " /Kids [" + kids +
                    "] >>");
  w.begin(catalog, "<< /Type /Catalog /Pages " + std::to_string(tree) + " 0 R >>");
  // The title falls back to the sheet's display name; when both are empty, /Title is left out.
  const std::string title = o.title.empty() ? sheet.displayName() : o.title;
  w.begin(info, "<< /Producer (quern sheets) /Creator (quern sheets)" +
                    (title.empty() ? std::string() : " /Title " + textString(title)) + " >>");
  const std::string file = w.finish(catalog, info);
  // Released here rather than at return, so the font bytes and HarfBuzz objects are gone before
  // the file is written.
  faces.clear();
  serifBold.reset();
  monoBold.reset();
  serif.reset();
  mono.reset();
  // A failure to write leaves its message in *err.
  return replaceFile(path, file, err);
}

}  // namespace quern
