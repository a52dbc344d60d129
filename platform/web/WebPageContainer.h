#pragma once
// What the HTML layout engine asks of its host, on the view kit's drawing:
// fonts (the system family with its CJK fallback, CSS pixels as points),
// text measured and drawn through cg, backgrounds, borders, list markers,
// images and clips. Internal to WebPage.
//
// Images are asked for once each by their resolved URL through the request
// function; until one arrives (or if it fails) it has no size, and an
// image element with a box of its own draws a grey placeholder there.

#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/TextLayout.h"
#include "platform/web/WebPage.h"

#include <litehtml/litehtml.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace cg {
class Context;
class RasterContext;
}  // namespace cg
struct GumboInternalNode;

namespace ui {

class WebPageContainer final : public litehtml::document_container {
public:
    using ImageRequest = std::function<void(const std::string& url)>;

    WebPageContainer(std::string baseURL, ImageRequest requestImage);
    // The engine's interface has no virtual destructor: the page owns this
    // as itself.
    ~WebPageContainer();

    const std::string& baseURL() const { return m_baseURL; }
    const std::string& title() const { return m_title; }
    // The line height of the largest font the page's layout asked for: the
    // most a line's glyphs reach above or below their box.
    double tallestLine() const;
    // A reference resolved against the page's base; empty when it is not a
    // usable URL.
    std::string resolve(const std::string& reference) const;

    // The image of a requested URL, or none when it failed.
    void setImage(const std::string& url, std::optional<cg::Image> image);
    // Lets go of the words laid out for drawing (they belong to the
    // drawing thread's pango context).
    void forgetDrawnWords()
    {
        m_layouts.clear();
        m_layoutContext = nullptr;
    }
    // The viewport litehtml lays out for (media queries, the client rect).
    void setViewport(int width, int height)
    {
        m_viewportWidth = width;
        m_viewportHeight = height;
    }

    // Words too wide for their box at the last layout: the next parse cuts
    // them into characters, so they break at the line end as a browser
    // breaks them with overflow-wrap.
    void breakWords(const std::unordered_set<std::string>& words)
    {
        m_breakableWords.insert(words.begin(), words.end());
    }

    // What the user typed into the page's fields, by the field's index
    // among the page's inputs: the one place it is kept while the page
    // lives, read by the fields as they are drawn and sent.
    void setTypedText(int field, std::string text) { m_typed[field] = std::move(text); }
    std::optional<std::string> typedText(int field) const
    {
        auto found = m_typed.find(field);
        return found != m_typed.end() ? std::optional(found->second) : std::nullopt;
    }
    const std::map<int, std::string>& typed() const { return m_typed; }
    // Called before each parse: the inputs and the text's words and spaces
    // are counted from the first.
    void startParse();
    // What a press may start, as this parse made them, in document order:
    // the inputs, the links (<a href>) and the buttons. A press index, the
    // text fields and a submitting control are found among them, not by a
    // walk of the whole page. One the parse made and left out of its tree
    // has no parent.
    const std::vector<std::weak_ptr<litehtml::element>>& pressable() const { return m_pressable; }
    // The input of that index (WebFormInput::index) this parse made, if it
    // lives: a field is found at once, however many the page holds.
    std::shared_ptr<litehtml::element> input(int index) const;
    // Each word and space is an element of the engine's: 310 to 334 bytes
    // laid out; kTextPieceBytes leaves a page near its budget room to take
    // its pieces two to an element rather than be given up. A paragraph's
    // layout holds up to 72 bytes more for each of its pieces for a moment
    // (laid out again narrower): its longest paragraph's pieces count
    // kParagraphLayoutBytes more (one paragraph of 270 KB of one-letter
    // words was given up when laid out again at 200 points). Other
    // elements take about kElementBytes. Once the first parse has made its
    // tree (`root`), its pieces and elements are counted: when they would
    // take more than the making's budget has left, the page's text is
    // compact for all its parses: each word takes a single space after it
    // into its element, and a CJK character the one after it, halving
    // what an article's text makes. Lines may then end a word or a
    // character early (the engine counts the space, or the second
    // character, when it fits the pair on a line), so a page that fits
    // keeps its pieces apart.
    static constexpr std::int64_t kTextPieceBytes = 360;
    static constexpr std::int64_t kParagraphLayoutBytes = 80;
    static constexpr std::int64_t kElementBytes = 1600;
    void treeMade(const GumboInternalNode& root);
    bool compactsText() const { return m_compactText.value_or(false); }
    // A parse that breaks too wide words into characters breaks only as
    // many as keep the page's words and spaces within this: each is an
    // element of the engine's (about 360 bytes laid out), and a layout off
    // the making thread parses again where no budget counts it.
    static constexpr std::size_t kMaxBrokenTextPieces = 400000;

    // The images and typed text a page was given (WebPage::Given), and a
    // page made again taking them.
    WebPage::Given given() const;
    void take(WebPage::Given given);

    // set_clip comes without a drawing context: the page names the one it
    // draws in, and any clip left open is closed at the end.
    void beginDrawing(cg::Context& context);
    void endDrawing();

    // A field's text left out of the paints until leftOutText() is taken,
    // and what they showed about it: where the engine would have drawn it,
    // under which of its clips, and whether anything was painted over the
    // field's `area` (page coordinates) after it. A key paints the field
    // without its text once, then the text alone over that.
    struct LeftOutText {
        const litehtml::element* text { nullptr };
        cg::Rect area;
        bool reached { false };
        int x { 0 }, y { 0 };  // what the engine passed to its draw
        std::vector<cg::Rect> clips;  // in the order laid down
        bool paintedOver { false };
    };
    void leaveOutText(const litehtml::element& text, const cg::Rect& area);
    LeftOutText leftOutText() { return std::exchange(m_leftOut, {}); }
    // Fields whose bare box a tile's paint takes on its way, so that the
    // first key in one paints none of the page: the tile's pixels in the
    // field's `area` (page coordinates, on whole pixels of the tile) just
    // before its text is drawn, and, as for a text left out, where the
    // engine drew the text and whether anything went over the area after.
    struct WatchedField {
        const litehtml::element* text { nullptr };
        cg::Rect area;
        LeftOutText seen {};
        std::optional<cg::Image> bare {};
    };
    // `tileRect` is where the tile lies on the page.
    void watchFields(std::vector<WatchedField> fields, cg::RasterContext& tile, const cg::Rect& tileRect);
    std::vector<WatchedField> takeWatchedFields();
    // Asked by a field's text as it is drawn: true when it is left out
    // (its place is noted); a watched one is noted and then drawn, and
    // says so with drewText().
    bool leavesOut(const litehtml::element& text, int x, int y);
    void drewText() { m_ownText = nullptr; }
    // The engine's clips laid down for drawing, as a left-out text noted
    // them.
    void setClips(const std::vector<cg::Rect>& clips);

    // A font handle's font (for form controls that draw their own text).
    static const cg::Font& fontOf(litehtml::uint_ptr handle);
    static cg::Context& contextOf(litehtml::uint_ptr hdc) { return *reinterpret_cast<cg::Context*>(hdc); }

    // ---- litehtml::document_container ----
    // The engine's calls into ours: each that does more than answer a
    // constant holds a making's stops while it runs
    // (WebPageMakingBudget::HeldStops), so that a making never stops
    // half way through our code; split_text does not, as it touches only
    // what goes with the page and calls the engine for every word.
    litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight, litehtml::font_style italic,
        unsigned int decoration, litehtml::font_metrics* fm) override;
    void delete_font(litehtml::uint_ptr hFont) override;
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) override;
    void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
        litehtml::web_color color, const litehtml::position& pos) override;
    int pt_to_px(int pt) const override;
    int get_default_font_size() const override;
    const litehtml::tchar_t* get_default_font_name() const override;
    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
    void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool redraw_on_ready) override;
    void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz) override;
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& draw_pos,
        bool root) override;
    void set_caption(const litehtml::tchar_t* caption) override;
    void set_base_url(const litehtml::tchar_t* base_url) override;
    void link(const std::shared_ptr<litehtml::document>& doc, const litehtml::element::ptr& el) override;
    void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr& el) override;
    void set_cursor(const litehtml::tchar_t* cursor) override;
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
    void import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) override;
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& bdr_radius, bool valid_x,
        bool valid_y) override;
    void del_clip() override;
    void get_client_rect(litehtml::position& client) const override;
    std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t* tag_name,
        const litehtml::string_map& attributes, const std::shared_ptr<litehtml::document>& doc) override;
    void get_media_features(litehtml::media_features& media) const override;
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;
    void split_text(const char* text, const std::function<void(const litehtml::tchar_t*)>& on_word,
        const std::function<void(const litehtml::tchar_t*)>& on_space) override;

private:
    struct LoadedFont {
        cg::Font font;
        unsigned decoration { 0 };
        std::uint64_t serial { 0 };  // the caches' name for it
        int ascent { 0 };
        int descent { 0 };
    };
    struct ImageSlot {
        bool arrived { false };
        std::optional<cg::Image> image;  // none while loading or when it failed
    };

    const ImageSlot* imageFor(const char* src, const char* baseurl) const;
    std::string imageURL(const char* src, const char* baseurl) const;
    // Something painted at `area` (page coordinates): over a left-out
    // text, once it was reached.
    void painted(const cg::Rect& area);

    std::string m_baseURL;
    std::string m_title;
    ImageRequest m_requestImage;
    std::vector<std::unique_ptr<LoadedFont>> m_fonts;
    std::uint64_t m_fontsMade { 0 };
    // The faces and sizes loaded (with their line heights): at most
    // kMaxFonts of them, each new one costing 6 to 8 ms.
    static constexpr std::size_t kMaxFonts = 32;
    std::map<std::pair<std::string, int>, std::pair<cg::Font, double>> m_fontFaces;
    // Words measured per font: litehtml asks for every word of the page on
    // each layout, and pages repeat words.
    std::unordered_map<std::string, int> m_widths;
    // Words laid out for the context drawing them, at its scale: a scroll
    // step paints the same words again.
    std::unordered_map<std::string, cg::TextLayout> m_layouts;
    const cg::Context* m_layoutContext { nullptr };
    double m_layoutScale { 0 };
    std::map<std::string, ImageSlot> m_images;
    std::vector<cg::Rect> m_clips;  // laid down by the engine while drawing
    LeftOutText m_leftOut;
    std::vector<WatchedField> m_watched;
    cg::RasterContext* m_watchedTile { nullptr };
    cg::Rect m_watchedTileRect;
    // The watched field's text being drawn: its own paint is not one over it.
    const litehtml::element* m_ownText { nullptr };
    std::unordered_set<std::string> m_breakableWords;
    std::size_t m_textPieces { 0 };  // words and spaces this parse gave
    // What the page's text makes with no word broken (counted by the first
    // parse, which breaks none), and what breaking words may add this parse.
    bool m_parsed { false };
    std::optional<std::size_t> m_unbrokenPieces;
    std::size_t m_breakingLeft { 0 };
    // Whether the text's pieces go two to an element: decided by the
    // first tree.
    std::optional<bool> m_compactText;
    std::map<int, std::string> m_typed;
    std::vector<std::weak_ptr<litehtml::element>> m_inputs;  // by their index
    std::vector<std::weak_ptr<litehtml::element>> m_pressable;
    cg::Context* m_drawing { nullptr };
    int m_viewportWidth { 320 };
    int m_viewportHeight { 480 };
};

}  // namespace ui
