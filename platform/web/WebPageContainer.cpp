#include "platform/web/WebPageContainer.h"

#include "platform/graphics/Context.h"
#include "platform/graphics/RasterContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/net/URL.h"
#include "platform/web/MarkupSpace.h"
#include "platform/web/WebDiv.h"
#include "platform/web/WebFormInput.h"
#include "platform/web/WebListItem.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebPageMakingBudget.h"
#include "platform/web/WebTable.h"

#include <gumbo.h>
#include <litehtml/el_anchor.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

namespace ui {

namespace {

// The platform's web view shows CSS pixels as points.
constexpr int kDefaultFontSize = 16;
// A background image tiled smaller than this, or more often than this, is
// painted once: a hostile page must not make a frame take forever.
constexpr int kMaxTiles = 4096;
// Longer runs without a break are cut into pieces of this many bytes, so a
// hostile page's one endless word is not measured whole.
constexpr std::size_t kMaxWord = 256;
// Laid-out words kept for painting again.
constexpr std::size_t kMaxLayouts = 8192;

cg::Color colorOf(const litehtml::web_color& c)
{
    return cg::Color(c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

cg::Rect rectOf(const litehtml::position& p) { return { double(p.x), double(p.y), double(p.width), double(p.height) }; }

// The installed family for a CSS font-family list: the first generic or
// known name wins; everything else reads in the system family (which falls
// back to the CJK family for Chinese).
std::string familyFor(const char* faceName)
{
    std::string list = faceName ? faceName : "";
    std::transform(list.begin(), list.end(), list.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        std::string name = list.substr(start, end - start);
        name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return c == '"' || c == '\''; }), name.end());
        auto first = name.find_first_not_of(' ');
        auto last = name.find_last_not_of(' ');
        name = first == std::string::npos ? "" : name.substr(first, last - first + 1);
        if (name == "monospace" || name == "courier" || name == "courier new")
            return "DejaVu Sans Mono";
        if (name == "serif" || name == "times" || name == "times new roman" || name == "simsun" || name == "宋体")
            return "DejaVu Serif";
        if (name == "sans-serif" || name == "arial" || name == "helvetica")
            return cg::Font::kSystemFamily;
        start = end + 1;
    }
    return cg::Font::kSystemFamily;
}

// Decodes one UTF-8 code point at text[i], advancing i; a bad byte reads as
// itself so the text still moves on.
char32_t nextCodePoint(const char* text, std::size_t& i)
{
    auto c = static_cast<unsigned char>(text[i]);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t cp = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : extra == 1 ? c & 0x1F : c;
    ++i;
    for (int k = 0; k < extra; ++k) {
        auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80)
            break;
        cp = (cp << 6) | (next & 0x3F);
        ++i;
    }
    return cp;
}

// Chinese, Japanese and Korean text breaks between any two characters.
bool breaksAnywhere(char32_t cp)
{
    return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7AF) || (cp >= 0xF900 && cp <= 0xFAFF)
        || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x20000 && cp <= 0x2FFFF);
}

// Punctuation that may not begin a line.
bool closesLine(char32_t cp)
{
    static constexpr char32_t kClosing[] = { U'，', U'。', U'、', U'；', U'：', U'？', U'！', U'）', U'」', U'』',
        U'》', U'〉', U'】', U'”', U'’', U'…', U'％', U'·' };
    return std::find(std::begin(kClosing), std::end(kClosing), cp) != std::end(kClosing);
}

// The pieces of a text run as the engine lays them out, one after another
// in the text, each given to `take(piece, space)`: a white-space character,
// or a word (one CJK character; closing punctuation stays with what it
// closes; at most kMaxWord bytes).
template <typename Take>
void forEachTextPiece(const char* text, Take&& take)
{
    std::size_t start = 0;  // of the word so far
    bool ideographic = false;  // the word so far is one CJK character
    auto word = [&](std::size_t end) {
        if (end > start)
            take(std::string_view(text + start, end - start), false);
        start = end;
        ideographic = false;
    };
    std::size_t i = 0;
    while (text[i]) {
        const std::size_t at = i;
        // Most text is ASCII, which is neither CJK nor closing punctuation.
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            if (isMarkupSpace(text[i++])) {
                word(at);
                take(std::string_view(text + at, 1), true);
                start = i;
            } else if (ideographic || at - start >= kMaxWord) {
                word(at);
            }
            continue;
        }
        const char32_t cp = nextCodePoint(text, i);
        if (closesLine(cp)) {
            // Closing punctuation stays with what it closes.
        } else if (breaksAnywhere(cp)) {
            word(at);
            ideographic = true;
        } else if (ideographic || at - start >= kMaxWord) {
            word(at);
        }
    }
    word(i);
}

// Each node of the parser's tree under `root` (itself first), in document
// order, walked through the nodes' links to their parents: nothing is
// allocated.
template <typename Visit>
void forEachNode(const GumboNode& root, Visit&& visit)
{
    const GumboNode* node = &root;
    while (node) {
        visit(*node);
        const bool parent = node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
        if (parent && node->v.element.children.length > 0) {
            node = static_cast<const GumboNode*>(node->v.element.children.data[0]);
            continue;
        }
        // On to the next sibling of the node or of its nearest ancestor
        // that has one.
        for (; node != &root; node = node->parent) {
            const GumboVector& siblings = node->parent->v.element.children;
            if (node->index_within_parent + 1 < siblings.length) {
                node = static_cast<const GumboNode*>(siblings.data[node->index_within_parent + 1]);
                break;
            }
        }
        if (node == &root)
            node = nullptr;
    }
}

// Elements whose text the engine lays out in the lines of the block around
// them.
bool isInlineTag(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_A:
    case GUMBO_TAG_ABBR:
    case GUMBO_TAG_B:
    case GUMBO_TAG_BIG:
    case GUMBO_TAG_CITE:
    case GUMBO_TAG_CODE:
    case GUMBO_TAG_DEL:
    case GUMBO_TAG_DFN:
    case GUMBO_TAG_EM:
    case GUMBO_TAG_FONT:
    case GUMBO_TAG_I:
    case GUMBO_TAG_INS:
    case GUMBO_TAG_KBD:
    case GUMBO_TAG_LABEL:
    case GUMBO_TAG_MARK:
    case GUMBO_TAG_NOBR:
    case GUMBO_TAG_Q:
    case GUMBO_TAG_S:
    case GUMBO_TAG_SAMP:
    case GUMBO_TAG_SMALL:
    case GUMBO_TAG_SPAN:
    case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_STRONG:
    case GUMBO_TAG_SUB:
    case GUMBO_TAG_SUP:
    case GUMBO_TAG_TT:
    case GUMBO_TAG_U:
    case GUMBO_TAG_VAR: return true;
    default: return false;
    }
}

void addRoundedRect(cg::Context& context, const cg::Rect& r, const litehtml::border_radiuses& radius)
{
    double maxRadius = std::min(r.width(), r.height()) / 2;
    auto clampRadius = [&](int v) { return std::clamp(double(v), 0.0, maxRadius); };
    double tl = clampRadius(radius.top_left_x), tr = clampRadius(radius.top_right_x);
    double br = clampRadius(radius.bottom_right_x), bl = clampRadius(radius.bottom_left_x);
    context.beginPath();
    context.moveTo(r.minX() + tl, r.minY());
    context.addArcToPoint({ r.maxX(), r.minY() }, { r.maxX(), r.maxY() }, tr);
    context.addArcToPoint({ r.maxX(), r.maxY() }, { r.minX(), r.maxY() }, br);
    context.addArcToPoint({ r.minX(), r.maxY() }, { r.minX(), r.minY() }, bl);
    context.addArcToPoint({ r.minX(), r.minY() }, { r.maxX(), r.minY() }, tl);
    context.closePath();
}

bool sameColor(const litehtml::web_color& a, const litehtml::web_color& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

bool hasRadius(const litehtml::border_radiuses& r)
{
    return r.top_left_x > 0 || r.top_right_x > 0 || r.bottom_right_x > 0 || r.bottom_left_x > 0;
}

std::string markerText(const litehtml::list_marker& marker)
{
    int index = marker.index;
    switch (marker.marker_type) {
    case litehtml::list_style_type_decimal: return std::to_string(index) + ".";
    case litehtml::list_style_type_decimal_leading_zero: return (index < 10 ? "0" : "") + std::to_string(index) + ".";
    case litehtml::list_style_type_lower_alpha:
    case litehtml::list_style_type_lower_latin:
    case litehtml::list_style_type_upper_alpha:
    case litehtml::list_style_type_upper_latin: {
        bool upper = marker.marker_type == litehtml::list_style_type_upper_alpha
            || marker.marker_type == litehtml::list_style_type_upper_latin;
        std::string letters;
        for (int n = std::max(index, 1); n > 0; n = (n - 1) / 26)
            letters.insert(letters.begin(), char((upper ? 'A' : 'a') + (n - 1) % 26));
        return letters + ".";
    }
    default: return std::to_string(index) + ".";
    }
}

}  // namespace

WebPageContainer::WebPageContainer(std::string baseURL, ImageRequest requestImage)
    : m_baseURL(std::move(baseURL))
    , m_requestImage(std::move(requestImage))
{
}

WebPageContainer::~WebPageContainer() = default;

std::string WebPageContainer::resolve(const std::string& reference) const
{
    if (auto absolute = net::URL::fromString(reference))
        return absolute->absoluteString();
    auto base = net::URL::fromString(m_baseURL);
    if (!base)
        return {};
    auto resolved = net::URL::resolve(reference, *base);
    return resolved ? resolved->absoluteString() : std::string();
}

void WebPageContainer::setImage(const std::string& url, std::optional<cg::Image> image)
{
    auto& slot = m_images[url];
    slot.arrived = true;
    slot.image = std::move(image);
}

void WebPageContainer::beginDrawing(cg::Context& context)
{
    m_drawing = &context;
    m_clips.clear();
}

void WebPageContainer::endDrawing()
{
    for (; !m_clips.empty(); m_clips.pop_back())
        m_drawing->restore();
    m_drawing = nullptr;
}

void WebPageContainer::leaveOutText(const litehtml::element& text, const cg::Rect& area)
{
    m_leftOut = LeftOutText {};
    m_leftOut.text = &text;
    m_leftOut.area = area;
}

void WebPageContainer::watchFields(std::vector<WatchedField> fields, cg::RasterContext& tile, const cg::Rect& tileRect)
{
    m_watched = std::move(fields);
    m_watchedTile = &tile;
    m_watchedTileRect = tileRect;
    m_ownText = nullptr;
}

std::vector<WebPageContainer::WatchedField> WebPageContainer::takeWatchedFields()
{
    m_watchedTile = nullptr;
    m_ownText = nullptr;
    return std::exchange(m_watched, {});
}

bool WebPageContainer::leavesOut(const litehtml::element& text, int x, int y)
{
    if (&text != m_leftOut.text) {
        auto watched = std::find_if(
            m_watched.begin(), m_watched.end(), [&](const WatchedField& field) { return field.text == &text; });
        if (watched == m_watched.end() || !m_watchedTile)
            return false;
        if (watched->seen.reached) {
            watched->seen.paintedOver = true;
            return false;
        }
        watched->seen.reached = true;
        watched->seen.x = x;
        watched->seen.y = y;
        watched->seen.clips = m_clips;
        // The tile's pixels there as they stand: the field's box and what
        // lies under it, without its text.
        const cg::Rect& area = watched->area;
        if (auto bare = cg::RasterContext::make(area.size, m_watchedTile->pixelScale())) {
            bare->translate(-area.minX(), -area.minY());
            bare->drawImage(m_watchedTile->sharedImage(true), m_watchedTileRect);
            watched->bare = bare->sharedImage(true);
        }
        m_ownText = &text;
        return false;
    }
    // Drawn twice: the second would go over what followed the first.
    if (m_leftOut.reached)
        m_leftOut.paintedOver = true;
    m_leftOut.reached = true;
    m_leftOut.x = x;
    m_leftOut.y = y;
    m_leftOut.clips = m_clips;
    return true;
}

void WebPageContainer::setClips(const std::vector<cg::Rect>& clips)
{
    if (!m_drawing)
        return;
    for (const cg::Rect& clip : clips) {
        m_drawing->save();
        m_drawing->clipToRect(clip);
        m_clips.push_back(clip);
    }
}

void WebPageContainer::painted(const cg::Rect& area)
{
    if (m_leftOut.reached && area.intersects(m_leftOut.area))
        m_leftOut.paintedOver = true;
    for (WatchedField& field : m_watched)
        if (field.seen.reached && field.text != m_ownText && area.intersects(field.area))
            field.seen.paintedOver = true;
}

const cg::Font& WebPageContainer::fontOf(litehtml::uint_ptr handle)
{
    return reinterpret_cast<const LoadedFont*>(handle)->font;
}

WebPage::Given WebPageContainer::given() const
{
    WebPage::Given given;
    for (const auto& [url, slot] : m_images)
        given.images[url] = { slot.arrived, slot.image };
    given.typed = m_typed;
    return given;
}

void WebPageContainer::take(WebPage::Given given)
{
    for (auto& [url, image] : given.images)
        m_images[url] = ImageSlot { image.arrived, std::move(image.image) };
    for (auto& [field, text] : given.typed)
        m_typed[field] = std::move(text);
}

void WebPageContainer::startParse()
{
    // The first parse breaks no word (none is known too wide before it).
    if (m_parsed && !m_unbrokenPieces)
        m_unbrokenPieces = m_textPieces;
    m_parsed = true;
    m_inputs.clear();
    m_pressable.clear();
    m_textPieces = 0;
    // Breaking is bounded on its own: a layout off the making thread parses
    // again uncounted, and cannot be stopped.
    m_breakingLeft =
        m_unbrokenPieces && *m_unbrokenPieces < kMaxBrokenTextPieces ? kMaxBrokenTextPieces - *m_unbrokenPieces : 0;
}

litehtml::uint_ptr WebPageContainer::create_font(const litehtml::tchar_t* faceName, int size, int weight,
    litehtml::font_style, unsigned int decoration, litehtml::font_metrics* fm)
{
    const WebPageMakingBudget::HeldStops held;
    std::string name = familyFor(faceName);
    if (weight >= 600)
        name += "-Bold";
    size = std::clamp(size, 1, 400);
    // Each new face and size costs milliseconds to load: past kMaxFonts the
    // nearest one made is taken, of the same face if there is one.
    auto made = m_fontFaces.find({ name, size });
    if (made == m_fontFaces.end() && m_fontFaces.size() >= kMaxFonts) {
        auto distance = [&](const auto& face) {
            return std::pair(face.first.first != name, std::abs(face.first.second - size));
        };
        made = std::min_element(m_fontFaces.begin(), m_fontFaces.end(),
            [&](const auto& a, const auto& b) { return distance(a) < distance(b); });
    }
    if (made == m_fontFaces.end()) {
        cg::Font font = cg::Font::named(name, size);
        const double height = font.lineHeight();
        made = m_fontFaces.emplace(std::pair(name, size), std::pair(std::move(font), height)).first;
    }
    auto loaded = std::make_unique<LoadedFont>();
    loaded->font = made->second.first;
    loaded->decoration = decoration;
    double lineHeight = made->second.second;
    // DejaVu's ascent is four fifths of its line.
    loaded->ascent = int(std::lround(lineHeight * 0.8));
    loaded->descent = int(std::lround(lineHeight)) - loaded->ascent;
    if (fm) {
        fm->ascent = loaded->ascent;
        fm->descent = loaded->descent;
        fm->height = loaded->ascent + loaded->descent;
        fm->x_height = int(std::lround(loaded->font.pointSize() * 0.55));
        fm->draw_spaces = decoration != 0;
    }
    // A page parsed again frees its fonts and may get their addresses back
    // for others: the caches know a font by a number never used again.
    loaded->serial = ++m_fontsMade;
    m_fonts.push_back(std::move(loaded));
    return reinterpret_cast<litehtml::uint_ptr>(m_fonts.back().get());
}

double WebPageContainer::tallestLine() const
{
    double tallest = 0;
    for (const auto& [face, made] : m_fontFaces)
        tallest = std::max(tallest, made.second);
    return tallest;
}

void WebPageContainer::delete_font(litehtml::uint_ptr hFont)
{
    const WebPageMakingBudget::HeldStops held;
    auto* font = reinterpret_cast<LoadedFont*>(hFont);
    std::erase_if(m_fonts, [font](const auto& f) { return f.get() == font; });
}

int WebPageContainer::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont)
{
    const WebPageMakingBudget::HeldStops held;
    std::string key = std::to_string(reinterpret_cast<const LoadedFont*>(hFont)->serial);
    key += '\n';
    key += text;
    auto found = m_widths.find(key);
    if (found != m_widths.end())
        return found->second;
    int width = int(std::ceil(cg::TextLayout(text, fontOf(hFont)).size().width));
    m_widths.emplace(std::move(key), width);
    return width;
}

void WebPageContainer::draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
    litehtml::web_color color, const litehtml::position& pos)
{
    const WebPageMakingBudget::HeldStops held;
    cg::Context& context = contextOf(hdc);
    const auto* font = reinterpret_cast<const LoadedFont*>(hFont);
    context.setFillColor(colorOf(color));
    const auto& t = context.transform();
    double scale = std::hypot(t.a, t.b);
    if (&context != m_layoutContext || scale != m_layoutScale || m_layouts.size() > kMaxLayouts) {
        m_layouts.clear();
        m_layoutContext = &context;
        m_layoutScale = scale;
    }
    std::string key = std::to_string(font->serial);
    key += '\n';
    key += text;
    auto found = m_layouts.find(key);
    if (found == m_layouts.end())
        found = m_layouts.emplace(std::move(key), context.layoutText(text, font->font)).first;
    context.drawText(found->second, cg::Point { double(pos.x), double(pos.y) });
    painted(rectOf(pos).united(found->second.inkFrame().offsetBy(pos.x, pos.y)));
    if (font->decoration & (litehtml::font_decoration_underline | litehtml::font_decoration_linethrough)) {
        double thickness = std::max(1.0, font->font.pointSize() / 14);
        double y = font->decoration & litehtml::font_decoration_underline ? pos.y + font->ascent + 1
                                                                          : pos.y + font->ascent * 0.65;
        context.fillRect({ double(pos.x), y, double(pos.width), thickness });
        painted({ double(pos.x), y, double(pos.width), thickness });
    }
}

int WebPageContainer::pt_to_px(int pt) const { return int(std::lround(pt * 96.0 / 72.0)); }

int WebPageContainer::get_default_font_size() const { return kDefaultFontSize; }

const litehtml::tchar_t* WebPageContainer::get_default_font_name() const { return "sans-serif"; }

void WebPageContainer::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker)
{
    const WebPageMakingBudget::HeldStops held;
    cg::Context& context = contextOf(hdc);
    context.setFillColor(colorOf(marker.color));
    cg::Rect box = rectOf(marker.pos);
    if (marker.marker_type == litehtml::list_style_type_none)
        return;
    painted(box);
    switch (marker.marker_type) {
    case litehtml::list_style_type_disc:
        context.beginPath();
        context.addArc(box.mid(), box.width() / 2, 0, 2 * M_PI, true);
        context.fillPath();
        return;
    case litehtml::list_style_type_circle:
        context.setStrokeColor(colorOf(marker.color));
        context.setLineWidth(1);
        context.beginPath();
        context.addArc(box.mid(), box.width() / 2 - 0.5, 0, 2 * M_PI, true);
        context.strokePath();
        return;
    case litehtml::list_style_type_square: context.fillRect(box); return;
    default: break;
    }
    // Numbered: the number ends where the marker's box ends.
    if (!marker.font)
        return;
    const cg::Font& font = fontOf(marker.font);
    std::string number = markerText(marker);
    double width = cg::TextLayout(number, font).size().width;
    double lineHeight = font.lineHeight();
    cg::Point at { box.maxX() - width, box.maxY() - lineHeight * 0.7 };
    painted({ at.x, at.y, width, lineHeight * 1.5 });
    context.drawText(number, at, font);
}

std::string WebPageContainer::imageURL(const char* src, const char* baseurl) const
{
    std::string reference = src ? src : "";
    if (baseurl && *baseurl) {
        if (auto base = net::URL::fromString(baseurl)) {
            if (auto resolved = net::URL::resolve(reference, *base))
                return resolved->absoluteString();
        }
    }
    return resolve(reference);
}

const WebPageContainer::ImageSlot* WebPageContainer::imageFor(const char* src, const char* baseurl) const
{
    auto found = m_images.find(imageURL(src, baseurl));
    return found == m_images.end() ? nullptr : &found->second;
}

void WebPageContainer::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool)
{
    const WebPageMakingBudget::HeldStops held;
    std::string url = imageURL(src, baseurl);
    if (m_images.contains(url))
        return;
    m_images.emplace(url, ImageSlot {});
    if (url.empty())
        setImage(url, std::nullopt);
    else if (m_requestImage)
        m_requestImage(url);
}

void WebPageContainer::get_image_size(
    const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz)
{
    const WebPageMakingBudget::HeldStops held;
    const ImageSlot* slot = imageFor(src, baseurl);
    if (slot && slot->image) {
        cg::Size size = slot->image->size();
        sz.width = int(std::lround(size.width));
        sz.height = int(std::lround(size.height));
    } else {
        sz.width = 0;
        sz.height = 0;
    }
}

void WebPageContainer::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg)
{
    const WebPageMakingBudget::HeldStops held;
    cg::Context& context = contextOf(hdc);
    cg::Rect clip = rectOf(bg.clip_box);
    if (bg.color.alpha > 0 && clip.width() > 0 && clip.height() > 0) {
        context.setFillColor(colorOf(bg.color));
        if (hasRadius(bg.border_radius)) {
            addRoundedRect(context, rectOf(bg.border_box), bg.border_radius);
            context.fillPath();
            painted(rectOf(bg.border_box));
        } else {
            painted(clip);
            context.fillRect(clip);
        }
    }
    if (bg.image.empty())
        return;
    const ImageSlot* slot = imageFor(bg.image.c_str(), bg.baseurl.c_str());
    if (!slot || !slot->image) {
        // An image element whose picture is not there (yet) keeps its box.
        bool imageElement = bg.repeat == litehtml::background_repeat_no_repeat && bg.image_size.width == clip.width()
            && bg.image_size.height == clip.height();
        if (imageElement && clip.width() > 0 && clip.height() > 0) {
            painted(clip);
            context.setFillColor(cg::Color::fromRGB(0xEEEEEE));
            context.fillRect(clip);
            context.setStrokeColor(cg::Color::fromRGB(0xCCCCCC));
            context.setLineWidth(1);
            context.strokeRect(clip.insetBy(0.5, 0.5));
        }
        return;
    }
    double tileWidth = bg.image_size.width > 0 ? bg.image_size.width : slot->image->size().width;
    double tileHeight = bg.image_size.height > 0 ? bg.image_size.height : slot->image->size().height;
    if (tileWidth < 1 || tileHeight < 1)
        return;
    painted(clip);
    context.save();
    context.clipToRect(clip);
    bool repeatX = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_x;
    bool repeatY = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_y;
    double startX = bg.position_x, startY = bg.position_y;
    if (repeatX)
        startX -= std::ceil((startX - clip.minX()) / tileWidth) * tileWidth;
    if (repeatY)
        startY -= std::ceil((startY - clip.minY()) / tileHeight) * tileHeight;
    double columns = repeatX ? std::ceil((clip.maxX() - startX) / tileWidth) : 1;
    double rows = repeatY ? std::ceil((clip.maxY() - startY) / tileHeight) : 1;
    if (columns * rows > kMaxTiles)
        columns = rows = 1;
    for (int row = 0; row < int(rows); ++row) {
        for (int column = 0; column < int(columns); ++column)
            context.drawImage(
                *slot->image, { startX + column * tileWidth, startY + row * tileHeight, tileWidth, tileHeight });
    }
    context.restore();
}

void WebPageContainer::draw_borders(
    litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& draw_pos, bool)
{
    const WebPageMakingBudget::HeldStops held;
    cg::Context& context = contextOf(hdc);
    cg::Rect box = rectOf(draw_pos);
    auto visible = [](const litehtml::border& b) {
        return b.width > 0 && b.style != litehtml::border_style_none && b.style != litehtml::border_style_hidden;
    };
    const auto& l = borders.left;
    const auto& t = borders.top;
    const auto& r = borders.right;
    const auto& b = borders.bottom;
    if (visible(l) || visible(t) || visible(r) || visible(b))
        painted(box);
    bool uniform = l.width == t.width && t.width == r.width && r.width == b.width && sameColor(l.color, t.color)
        && sameColor(t.color, r.color) && sameColor(r.color, b.color) && visible(l) && visible(t) && visible(r)
        && visible(b);
    if (uniform && hasRadius(borders.radius)) {
        double w = l.width;
        context.setStrokeColor(colorOf(l.color));
        context.setLineWidth(w);
        addRoundedRect(context, box.insetBy(w / 2, w / 2), borders.radius);
        context.strokePath();
        return;
    }
    if (visible(t)) {
        context.setFillColor(colorOf(t.color));
        context.fillRect({ box.minX(), box.minY(), box.width(), double(t.width) });
    }
    if (visible(b)) {
        context.setFillColor(colorOf(b.color));
        context.fillRect({ box.minX(), box.maxY() - b.width, box.width(), double(b.width) });
    }
    if (visible(l)) {
        context.setFillColor(colorOf(l.color));
        context.fillRect({ box.minX(), box.minY(), double(l.width), box.height() });
    }
    if (visible(r)) {
        context.setFillColor(colorOf(r.color));
        context.fillRect({ box.maxX() - r.width, box.minY(), double(r.width), box.height() });
    }
}

void WebPageContainer::set_caption(const litehtml::tchar_t* caption)
{
    const WebPageMakingBudget::HeldStops held;
    m_title = caption ? caption : "";
}

void WebPageContainer::set_base_url(const litehtml::tchar_t* base_url)
{
    const WebPageMakingBudget::HeldStops held;
    if (!base_url)
        return;
    std::string resolved = resolve(base_url);
    if (!resolved.empty())
        m_baseURL = resolved;
}

void WebPageContainer::link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) { }

// Taps are hit-tested by WebPage itself.
void WebPageContainer::on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) { }

void WebPageContainer::set_cursor(const litehtml::tchar_t*) { }

void WebPageContainer::transform_text(litehtml::tstring& text, litehtml::text_transform tt)
{
    const WebPageMakingBudget::HeldStops held;
    if (tt == litehtml::text_transform_uppercase)
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    else if (tt == litehtml::text_transform_lowercase)
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    else if (tt == litehtml::text_transform_capitalize && !text.empty())
        text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
}

// Linked style sheets are not fetched: a page's own <style> is what styles it.
void WebPageContainer::import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) { }

void WebPageContainer::set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool, bool)
{
    const WebPageMakingBudget::HeldStops held;
    if (!m_drawing)
        return;
    m_drawing->save();
    m_drawing->clipToRect(rectOf(pos));
    m_clips.push_back(rectOf(pos));
}

void WebPageContainer::del_clip()
{
    const WebPageMakingBudget::HeldStops held;
    if (!m_drawing || m_clips.empty())
        return;
    m_drawing->restore();
    m_clips.pop_back();
}

void WebPageContainer::get_client_rect(litehtml::position& client) const
{
    client = litehtml::position(0, 0, m_viewportWidth, m_viewportHeight);
}

std::shared_ptr<litehtml::element> WebPageContainer::create_element(const litehtml::tchar_t* tag_name,
    const litehtml::string_map& attributes, const std::shared_ptr<litehtml::document>& doc)
{
    const WebPageMakingBudget::HeldStops held;
    if (tag_name && std::strcmp(tag_name, "input") == 0) {
        auto input = std::make_shared<WebFormInput>(doc, int(m_inputs.size()), *this);
        m_inputs.push_back(input);
        m_pressable.push_back(input);
        return input;
    }
    // Its paint held to the rows that reach the area (WebTableRows.h),
    // and a <div>'s when its style lays it out as a table.
    if (tag_name && std::strcmp(tag_name, "table") == 0)
        return std::make_shared<WebTable>(doc);
    if (tag_name && std::strcmp(tag_name, "div") == 0)
        return std::make_shared<WebDiv>(doc);
    // Numbered and its marker drawn by us (WebListItem.h).
    if (tag_name && std::strcmp(tag_name, "li") == 0)
        return std::make_shared<WebListItem>(doc);
    // What a press may start, made as the engine makes them and noted.
    if (tag_name && std::strcmp(tag_name, "a") == 0 && attributes.count("href")) {
        auto link = std::make_shared<litehtml::el_anchor>(doc);
        m_pressable.push_back(link);
        return link;
    }
    if (tag_name && std::strcmp(tag_name, "button") == 0) {
        auto button = std::make_shared<litehtml::html_tag>(doc);
        m_pressable.push_back(button);
        return button;
    }
    return nullptr;
}

std::shared_ptr<litehtml::element> WebPageContainer::input(int index) const
{
    return index >= 0 && std::size_t(index) < m_inputs.size() ? m_inputs[std::size_t(index)].lock() : nullptr;
}

void WebPageContainer::get_media_features(litehtml::media_features& media) const
{
    media.type = litehtml::media_type_screen;
    media.width = m_viewportWidth;
    media.height = m_viewportHeight;
    media.device_width = m_viewportWidth;
    media.device_height = m_viewportHeight;
    media.color = 8;
    media.monochrome = 0;
    media.color_index = 256;
    media.resolution = 96;
}

void WebPageContainer::get_language(litehtml::tstring& language, litehtml::tstring& culture) const
{
    const WebPageMakingBudget::HeldStops held;
    language = "zh";
    culture = "zh-CN";
}

void WebPageContainer::split_text(const char* text, const std::function<void(const litehtml::tchar_t*)>& on_word,
    const std::function<void(const litehtml::tchar_t*)>& on_space)
{
    // Stops are not held: a stop may land in the engine's making of a
    // word's element, as a page of a million words must be stoppable there,
    // and what this touches (the counts, the words to break) goes with the
    // page given up. Each word and space is an element of the engine's,
    // counted by the making's budget.
    auto give = [this](const std::function<void(const litehtml::tchar_t*)>& to, const char* piece) {
        ++m_textPieces;
        to(piece);
    };
    // A word is broken into its characters while what they add fits.
    auto breaks = [this](const std::string& word) {
        if (m_breakableWords.count(word) == 0)
            return false;
        std::size_t characters = 0;
        for (std::size_t i = 0; i < word.size(); ++characters)
            nextCodePoint(word.c_str(), i);
        if (characters - 1 > m_breakingLeft)
            return false;
        m_breakingLeft -= characters - 1;
        return true;
    };
    auto giveWord = [&](std::string_view piece) {
        std::string word(piece);
        if (!breaks(word))
            return give(on_word, word.c_str());
        for (std::size_t i = 0; i < word.size();) {
            std::size_t start = i;
            nextCodePoint(word.c_str(), i);
            give(on_word, word.substr(start, i - start).c_str());
        }
    };
    // The last word, given once the piece after it is known: in compact
    // text a single space between it and the next word goes with it, and a
    // CJK character with the one after it.
    auto joined = [this](std::string_view held, std::string_view piece, bool space) -> std::size_t {
        if (held.empty() || !compactsText())
            return 0;
        std::size_t length = 0;
        std::string_view word;  // as a too wide one would have been noted
        if (space) {
            if (piece == " " && piece.data()[1] != '\0' && !isMarkupSpace(piece.data()[1]))
                length = held.size() + 1;
            word = held;
        } else {
            std::size_t first = 0, next = 0;
            const bool single = breaksAnywhere(nextCodePoint(held.data(), first)) && first == held.size();
            if (single && breaksAnywhere(nextCodePoint(piece.data(), next)))
                length = held.size() + piece.size();
            word = std::string_view(held.data(), length);
        }
        // A word too wide for its line at the last layout breaks alone.
        return length && (m_breakableWords.empty() || m_breakableWords.count(std::string(word)) == 0) ? length : 0;
    };
    std::string_view held;
    forEachTextPiece(text, [&](std::string_view piece, bool space) {
        if (std::size_t length = joined(held, piece, space)) {
            give(on_word, std::string(held.data(), length).c_str());
            held = {};
            return;
        }
        if (!held.empty())
            giveWord(std::exchange(held, {}));
        if (space)
            give(on_space, std::string(piece).c_str());
        else
            held = piece;
    });
    if (!held.empty())
        giveWord(held);
}

void WebPageContainer::treeMade(const GumboInternalNode& root)
{
    // Decided once: a layout's parse again (one that breaks words, or off
    // the making thread with no budget) lays the same pieces out.
    if (m_compactText.has_value())
        return;
    m_compactText = false;
    const WebPageMakingBudget* budget = WebPageMakingBudget::current();
    if (!budget)
        return;
    // What the text's bytes would make at most (a piece a byte), then,
    // should that not fit, its pieces counted.
    std::int64_t textBytes = 0, elements = 0;
    forEachNode(root, [&](const GumboNode& node) {
        if (node.type == GUMBO_NODE_TEXT || node.type == GUMBO_NODE_WHITESPACE)
            textBytes += std::int64_t(std::strlen(node.v.text.text));
        else
            ++elements;
    });
    const std::int64_t left = budget->left() - elements * kElementBytes;
    if (textBytes * (kTextPieceBytes + kParagraphLayoutBytes) <= left)
        return;
    // The pieces, and the most of them in one paragraph (the text of one
    // block, read in document order).
    std::int64_t pieces = 0, paragraph = 0, longest = 0;
    const GumboNode* block = nullptr;
    forEachNode(root, [&](const GumboNode& node) {
        if (node.type != GUMBO_NODE_TEXT && node.type != GUMBO_NODE_WHITESPACE)
            return;
        const GumboNode* around = node.parent;
        while (around && around->type == GUMBO_NODE_ELEMENT && isInlineTag(around->v.element.tag))
            around = around->parent;
        if (around != block) {
            longest = std::max(longest, paragraph);
            paragraph = 0;
            block = around;
        }
        std::int64_t count = 0;
        if (node.type == GUMBO_NODE_TEXT)
            forEachTextPiece(node.v.text.text, [&](std::string_view, bool) { ++count; });
        else
            count = std::int64_t(std::strlen(node.v.text.text));
        pieces += count;
        paragraph += count;
    });
    longest = std::max(longest, paragraph);
    m_compactText = pieces * kTextPieceBytes + longest * kParagraphLayoutBytes > left;
}

}  // namespace ui
