#include "platform/uikit/LayoutLoader.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/DatePicker.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/LayoutBindings.h"
#include "platform/uikit/PageControl.h"
#include "platform/uikit/ProgressView.h"
#include "platform/uikit/SegmentedControl.h"
#include "platform/uikit/Switch.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/TextView.h"
#include "platform/uikit/WebView.h"

#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

namespace ui {

namespace {

// ---- Reading values ---------------------------------------------------------

std::optional<Color> parseColor(const ns::Value& v)
{
    static const std::map<std::string, Color, std::less<>> named {
        { "black", Color::black() }, { "white", Color::white() }, { "red", Color::red() },
        { "green", Color::green() }, { "blue", Color::blue() }, { "yellow", Color::yellow() },
        { "magenta", Color::magenta() }, { "cyan", Color::cyan() }, { "orange", Color::orange() },
        { "purple", Color::purple() }, { "brown", Color::brown() }, { "gray", Color::gray() },
        { "lightGray", Color::lightGray() }, { "darkGray", Color::darkGray() }, { "clear", Color::clear() },
    };
    if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
        for (const auto& c : v)
            if (!c.is_number())
                return std::nullopt;
        // Components 0 to 255 and alpha 0 to 1, as the system writes them.
        return Color::fromRGB255(v[0].get<double>(), v[1].get<double>(), v[2].get<double>(),
            v.size() == 4 ? v[3].get<double>() : 1.0);
    }
    if (!v.is_string())
        return std::nullopt;
    const std::string& text = v.get_ref<const std::string&>();
    if (auto it = named.find(text); it != named.end())
        return it->second;
    if (text.size() != 7 && text.size() != 9)
        return std::nullopt;
    if (text[0] != '#' || text.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
        return std::nullopt;
    auto channel = [&](int i) { return std::stoi(text.substr(1 + 2 * i, 2), nullptr, 16) / 255.0; };
    return Color(channel(0), channel(1), channel(2), text.size() == 9 ? channel(3) : 1.0);
}

std::optional<std::vector<double>> parseNumbers(const ns::Value& v, std::size_t count)
{
    if (!v.is_array() || v.size() != count)
        return std::nullopt;
    std::vector<double> numbers;
    for (const auto& n : v) {
        if (!n.is_number() || !std::isfinite(n.get<double>()))
            return std::nullopt;
        numbers.push_back(n.get<double>());
    }
    return numbers;
}

// What one build collects: the first error, the outlets and the actions.
struct Build {
    std::string file;
    std::optional<ns::Error> error;
    std::vector<std::pair<std::string, std::shared_ptr<View>>> outlets;
    struct Action {
        std::shared_ptr<Control> control;
        unsigned events;
        std::string name;
    };
    std::vector<Action> actions;

    bool fail(LayoutLoader::ErrorCode code, const std::string& message)
    {
        if (!error)
            error = ns::Error::make(LayoutLoader::kErrorDomain, code, file + ": " + message);
        return false;
    }
};

// The keys of one view object; each read marks its key used, and a value of
// the wrong kind fails the build.
class Properties {
public:
    Properties(const ns::Value& object, Build& build, std::string className)
        : m_object(object), m_build(build), m_class(std::move(className)) { }

    const ns::Value* raw(std::string_view key)
    {
        m_used.emplace(key);
        return ns::find(m_object, key);
    }

    std::optional<double> number(std::string_view key)
    {
        return read<double>(key, "a number", [](const ns::Value& v) -> std::optional<double> {
            if (v.is_number() && std::isfinite(v.get<double>()))
                return v.get<double>();
            return std::nullopt;
        });
    }
    // A number that fits an int; a fraction is cut off.
    std::optional<int> integer(std::string_view key)
    {
        return read<int>(key, "a whole number", [](const ns::Value& v) -> std::optional<int> {
            if (!v.is_number())
                return std::nullopt;
            double d = v.get<double>();
            if (!(d > std::numeric_limits<int>::min() - 1.0 && d < std::numeric_limits<int>::max() + 1.0))
                return std::nullopt;
            return static_cast<int>(d);
        });
    }
    std::optional<bool> boolean(std::string_view key)
    {
        return read<bool>(key, "true or false",
            [](const ns::Value& v) { return v.is_boolean() ? std::optional<bool>(v.get<bool>()) : std::nullopt; });
    }
    std::optional<std::string> string(std::string_view key)
    {
        return read<std::string>(key, "a text", [](const ns::Value& v) {
            return v.is_string() ? std::optional<std::string>(v.get<std::string>()) : std::nullopt;
        });
    }
    std::optional<Color> color(std::string_view key)
    {
        return read<Color>(key, "a colour (\"#rrggbb\", \"#rrggbbaa\", a name or [r, g, b])", parseColor);
    }
    std::optional<Rect> rect(std::string_view key)
    {
        return read<Rect>(key, "[x, y, width, height]", [](const ns::Value& v) -> std::optional<Rect> {
            auto n = parseNumbers(v, 4);
            return n ? std::optional<Rect>(Rect { (*n)[0], (*n)[1], (*n)[2], (*n)[3] }) : std::nullopt;
        });
    }
    std::optional<Image> image(std::string_view key)
    {
        auto name = string(key);
        return name ? std::optional<Image>(Image::named(*name)) : std::nullopt;
    }
    std::optional<cg::Font> font(std::string_view key)
    {
        return read<cg::Font>(key, "{ \"size\": n, \"bold\": b } or { \"name\": ..., \"size\": n }",
            [](const ns::Value& v) -> std::optional<cg::Font> {
                const ns::Value* size = ns::find(v, "size");
                if (!size || !size->is_number() || !(size->get<double>() > 0) || !std::isfinite(size->get<double>()))
                    return std::nullopt;
                double points = size->get<double>();
                const ns::Value* bold = ns::find(v, "bold");
                bool isBold = bold && bold->is_boolean() && bold->get<bool>();
                if (const ns::Value* name = ns::find(v, "name"); name && name->is_string())
                    return cg::Font::named(name->get<std::string>() + (isBold ? "-Bold" : ""), points);
                return isBold ? cg::Font::boldSystemFont(points) : cg::Font::systemFont(points);
            });
    }
    template <typename E>
    std::optional<E> choice(std::string_view key, const std::map<std::string, E, std::less<>>& names)
    {
        std::string expected = "one of";
        for (auto& [name, value] : names)
            expected += " \"" + name + "\"";
        return read<E>(key, expected, [&](const ns::Value& v) -> std::optional<E> {
            if (!v.is_string())
                return std::nullopt;
            auto it = names.find(v.get_ref<const std::string&>());
            return it == names.end() ? std::nullopt : std::optional<E>(it->second);
        });
    }

    const std::string& className() const { return m_class; }
    Build& build() { return m_build; }

    // Fails the build on a key no class used.
    bool checkAllUsed()
    {
        for (auto& [key, value] : m_object.items())
            if (!m_used.contains(key))
                return m_build.fail(LayoutLoader::BadProperty, "unknown property \"" + key + "\" of " + m_class);
        return true;
    }

private:
    template <typename T, typename Parse>
    std::optional<T> read(std::string_view key, const std::string& expected, Parse parse)
    {
        const ns::Value* v = raw(key);
        if (!v)
            return std::nullopt;
        std::optional<T> parsed = parse(*v);
        if (!parsed)
            m_build.fail(LayoutLoader::BadProperty,
                "property \"" + std::string(key) + "\" of " + m_class + " must be " + expected);
        return parsed;
    }

    const ns::Value& m_object;
    Build& m_build;
    std::string m_class;
    std::set<std::string, std::less<>> m_used;
};

// ---- Names of the platform's values -----------------------------------------

const std::map<std::string, TextAlignment, std::less<>> kAlignments {
    { "left", TextAlignment::Left }, { "center", TextAlignment::Center }, { "right", TextAlignment::Right } };
const std::map<std::string, LineBreakMode, std::less<>> kLineBreaks { { "wordWrap", LineBreakMode::WordWrap },
    { "charWrap", LineBreakMode::CharWrap }, { "truncateTail", LineBreakMode::TruncateTail } };
const std::map<std::string, ContentMode, std::less<>> kContentModes { { "scaleToFill", ContentMode::ScaleToFill },
    { "scaleAspectFit", ContentMode::ScaleAspectFit }, { "scaleAspectFill", ContentMode::ScaleAspectFill },
    { "center", ContentMode::Center } };
const std::map<std::string, unsigned, std::less<>> kAutoresizing { { "flexibleLeftMargin", View::FlexibleLeftMargin },
    { "flexibleWidth", View::FlexibleWidth }, { "flexibleRightMargin", View::FlexibleRightMargin },
    { "flexibleTopMargin", View::FlexibleTopMargin }, { "flexibleHeight", View::FlexibleHeight },
    { "flexibleBottomMargin", View::FlexibleBottomMargin } };
const std::map<std::string, unsigned, std::less<>> kEvents { { "touchDown", Control::TouchDown },
    { "touchDownRepeat", Control::TouchDownRepeat }, { "touchDragInside", Control::TouchDragInside },
    { "touchDragOutside", Control::TouchDragOutside }, { "touchDragEnter", Control::TouchDragEnter },
    { "touchDragExit", Control::TouchDragExit }, { "touchUpInside", Control::TouchUpInside },
    { "touchUpOutside", Control::TouchUpOutside }, { "touchCancel", Control::TouchCancel },
    { "valueChanged", Control::ValueChanged }, { "editingDidBegin", Control::EditingDidBegin },
    { "editingChanged", Control::EditingChanged }, { "editingDidEnd", Control::EditingDidEnd },
    { "editingDidEndOnExit", Control::EditingDidEndOnExit } };
const std::map<std::string, unsigned, std::less<>> kStates {
    { "highlighted", Control::Highlighted }, { "disabled", Control::Disabled }, { "selected", Control::Selected } };
const std::map<std::string, KeyboardType, std::less<>> kKeyboards { { "default", KeyboardType::Default },
    { "asciiCapable", KeyboardType::ASCIICapable }, { "numbersAndPunctuation", KeyboardType::NumbersAndPunctuation },
    { "url", KeyboardType::URL }, { "numberPad", KeyboardType::NumberPad }, { "phonePad", KeyboardType::PhonePad },
    { "emailAddress", KeyboardType::EmailAddress }, { "decimalPad", KeyboardType::DecimalPad } };
const std::map<std::string, ReturnKeyType, std::less<>> kReturnKeys { { "default", ReturnKeyType::Default },
    { "go", ReturnKeyType::Go }, { "join", ReturnKeyType::Join }, { "next", ReturnKeyType::Next },
    { "route", ReturnKeyType::Route }, { "search", ReturnKeyType::Search }, { "send", ReturnKeyType::Send },
    { "done", ReturnKeyType::Done } };

// ---- Properties by class ----------------------------------------------------

void applyView(View& view, Properties& p)
{
    if (auto v = p.rect("frame"))
        view.setFrame(*v);
    if (auto v = p.integer("tag"))
        view.setTag(*v);
    if (auto v = p.boolean("hidden"))
        view.setHidden(*v);
    if (auto v = p.number("alpha"))
        view.setAlpha(*v);
    if (auto v = p.boolean("opaque"))
        view.setOpaque(*v);
    if (auto v = p.color("backgroundColor"))
        view.setBackgroundColor(*v);
    if (auto v = p.boolean("clipsToBounds"))
        view.setClipsToBounds(*v);
    if (auto v = p.boolean("userInteractionEnabled"))
        view.setUserInteractionEnabled(*v);
    if (auto v = p.choice("contentMode", kContentModes))
        view.setContentMode(*v);
    if (auto v = p.number("cornerRadius"))
        view.layer().cornerRadius = *v;
    if (auto v = p.number("borderWidth"))
        view.layer().borderWidth = *v;
    if (auto v = p.color("borderColor"))
        view.layer().borderColor = *v;
    if (const ns::Value* mask = p.raw("autoresizingMask")) {
        unsigned bits = 0;
        bool valid = mask->is_array();
        for (const auto& name : valid ? *mask : ns::Value::array()) {
            auto it = name.is_string() ? kAutoresizing.find(name.get_ref<const std::string&>()) : kAutoresizing.end();
            valid = valid && it != kAutoresizing.end();
            if (valid)
                bits |= it->second;
        }
        if (!valid)
            p.build().fail(LayoutLoader::BadProperty,
                "property \"autoresizingMask\" of " + p.className() + " must be a list of flexible margins and sizes");
        view.setAutoresizingMask(bits);
    }
}

void applyLabel(Label& label, Properties& p)
{
    if (auto v = p.string("text"))
        label.setText(*v);
    if (auto v = p.color("textColor"))
        label.setTextColor(*v);
    if (auto v = p.color("highlightedTextColor"))
        label.setHighlightedTextColor(*v);
    if (auto v = p.font("font"))
        label.setFont(*v);
    if (auto v = p.choice("textAlignment", kAlignments))
        label.setTextAlignment(*v);
    if (auto v = p.integer("numberOfLines"))
        label.setNumberOfLines(*v);
    if (auto v = p.choice("lineBreakMode", kLineBreaks))
        label.setLineBreakMode(*v);
    if (auto v = p.boolean("adjustsFontSizeToFitWidth"))
        label.setAdjustsFontSizeToFitWidth(*v);
    if (auto v = p.number("minimumScaleFactor"))
        label.setMinimumScaleFactor(*v);
}

void applyImageView(ImageView& view, Properties& p)
{
    if (auto v = p.image("image"))
        view.setImage(*v);
    if (auto v = p.image("highlightedImage"))
        view.setHighlightedImage(*v);
}

void applyControl(Control& control, Properties& p)
{
    if (auto v = p.boolean("enabled"))
        control.setEnabled(*v);
    if (auto v = p.boolean("selected"))
        control.setSelected(*v);
    const ns::Value* actions = p.raw("actions");
    if (!actions)
        return;
    if (!actions->is_object()) {
        p.build().fail(LayoutLoader::BadProperty, "\"actions\" of " + p.className() + " must map events to actions");
        return;
    }
    auto shared = std::static_pointer_cast<Control>(control.shared_from_this());
    for (auto& [event, name] : actions->items()) {
        auto it = kEvents.find(event);
        if (it == kEvents.end() || !name.is_string()) {
            p.build().fail(LayoutLoader::BadProperty, "unknown control event \"" + event + "\" in " + p.className());
            return;
        }
        p.build().actions.push_back({ shared, it->second, name.get<std::string>() });
    }
}

void applyButtonState(Button& button, Properties& p, unsigned state)
{
    if (auto v = p.string("title"))
        button.setTitle(*v, state);
    if (auto v = p.color("titleColor"))
        button.setTitleColor(*v, state);
    if (auto v = p.image("image"))
        button.setImage(*v, state);
    if (auto v = p.image("backgroundImage"))
        button.setBackgroundImage(*v, state);
}

void applyButton(Button& button, Properties& p)
{
    applyButtonState(button, p, Control::Normal);
    if (auto v = p.font("font"))
        button.titleLabel()->setFont(*v);
    const ns::Value* states = p.raw("states");
    if (!states)
        return;
    if (!states->is_object()) {
        p.build().fail(LayoutLoader::BadProperty, "\"states\" of " + p.className() + " must map states to values");
        return;
    }
    for (auto& [name, values] : states->items()) {
        auto it = kStates.find(name);
        if (it == kStates.end() || !values.is_object()) {
            p.build().fail(LayoutLoader::BadProperty, "unknown button state \"" + name + "\"");
            return;
        }
        Properties stateProperties(values, p.build(), p.className() + " state \"" + name + "\"");
        applyButtonState(button, stateProperties, it->second);
        stateProperties.checkAllUsed();
    }
}

void applyScrollView(ScrollView& view, Properties& p)
{
    if (auto v = p.raw("contentSize")) {
        if (auto n = parseNumbers(*v, 2))
            view.setContentSize({ (*n)[0], (*n)[1] });
        else
            p.build().fail(LayoutLoader::BadProperty, "property \"contentSize\" must be [width, height]");
    }
    if (auto v = p.raw("contentInset")) {
        if (auto n = parseNumbers(*v, 4))
            view.setContentInset({ (*n)[0], (*n)[1], (*n)[2], (*n)[3] });
        else
            p.build().fail(LayoutLoader::BadProperty, "property \"contentInset\" must be [top, left, bottom, right]");
    }
    if (auto v = p.boolean("pagingEnabled"))
        view.setPagingEnabled(*v);
    if (auto v = p.boolean("bounces"))
        view.setBounces(*v);
    if (auto v = p.boolean("scrollEnabled"))
        view.setScrollEnabled(*v);
    if (auto v = p.boolean("alwaysBounceVertical"))
        view.setAlwaysBounceVertical(*v);
    if (auto v = p.boolean("alwaysBounceHorizontal"))
        view.setAlwaysBounceHorizontal(*v);
    if (auto v = p.boolean("showsVerticalScrollIndicator"))
        view.setShowsVerticalScrollIndicator(*v);
    if (auto v = p.boolean("showsHorizontalScrollIndicator"))
        view.setShowsHorizontalScrollIndicator(*v);
}

void applyTableView(TableView& view, Properties& p)
{
    if (auto v = p.number("rowHeight"))
        view.setRowHeight(*v);
    if (auto v = p.number("sectionHeaderHeight"))
        view.setSectionHeaderHeight(*v);
    if (auto v = p.number("sectionFooterHeight"))
        view.setSectionFooterHeight(*v);
    if (auto v = p.choice("separatorStyle", std::map<std::string, TableView::SeparatorStyle, std::less<>> {
                                                { "none", TableView::SeparatorStyle::None },
                                                { "singleLine", TableView::SeparatorStyle::SingleLine } }))
        view.setSeparatorStyle(*v);
    if (auto v = p.color("separatorColor"))
        view.setSeparatorColor(*v);
    if (auto v = p.boolean("allowsSelection"))
        view.setAllowsSelection(*v);
}

void applyTableViewCell(TableViewCell& cell, Properties& p)
{
    if (auto v = p.string("text"))
        cell.textLabel()->setText(*v);
    if (auto v = p.string("detailText"); v && cell.detailTextLabel())
        cell.detailTextLabel()->setText(*v);
    if (auto v = p.choice("accessoryType", std::map<std::string, TableViewCell::AccessoryType, std::less<>> {
                                               { "none", TableViewCell::AccessoryType::None },
                                               { "disclosureIndicator", TableViewCell::AccessoryType::DisclosureIndicator },
                                               { "checkmark", TableViewCell::AccessoryType::Checkmark } }))
        cell.setAccessoryType(*v);
    if (auto v = p.choice("selectionStyle", std::map<std::string, TableViewCell::SelectionStyle, std::less<>> {
                                                { "none", TableViewCell::SelectionStyle::None },
                                                { "blue", TableViewCell::SelectionStyle::Blue },
                                                { "gray", TableViewCell::SelectionStyle::Gray } }))
        cell.setSelectionStyle(*v);
}

void applyTextField(TextField& field, Properties& p)
{
    if (auto v = p.string("text"))
        field.setText(*v);
    if (auto v = p.string("placeholder"))
        field.setPlaceholder(*v);
    if (auto v = p.font("font"))
        field.setFont(*v);
    if (auto v = p.color("textColor"))
        field.setTextColor(*v);
    if (auto v = p.choice("textAlignment", kAlignments))
        field.setTextAlignment(*v);
    if (auto v = p.choice("borderStyle", std::map<std::string, TextField::BorderStyle, std::less<>> {
                                             { "none", TextField::BorderStyle::None },
                                             { "line", TextField::BorderStyle::Line },
                                             { "bezel", TextField::BorderStyle::Bezel },
                                             { "roundedRect", TextField::BorderStyle::RoundedRect } }))
        field.setBorderStyle(*v);
    if (auto v = p.choice("keyboardType", kKeyboards))
        field.setKeyboardType(*v);
    if (auto v = p.choice("returnKeyType", kReturnKeys))
        field.setReturnKeyType(*v);
    if (auto v = p.boolean("secureTextEntry"))
        field.setSecureTextEntry(*v);
}

void applyTextView(TextView& view, Properties& p)
{
    if (auto v = p.string("text"))
        view.setText(*v);
    if (auto v = p.font("font"))
        view.setFont(*v);
    if (auto v = p.color("textColor"))
        view.setTextColor(*v);
    if (auto v = p.choice("textAlignment", kAlignments))
        view.setTextAlignment(*v);
    if (auto v = p.boolean("editable"))
        view.setEditable(*v);
    if (auto v = p.choice("keyboardType", kKeyboards))
        view.setKeyboardType(*v);
    if (auto v = p.choice("returnKeyType", kReturnKeys))
        view.setReturnKeyType(*v);
}

void applySwitch(Switch& control, Properties& p)
{
    if (auto v = p.boolean("on"))
        control.setOn(*v);
    if (auto v = p.color("onTintColor"))
        control.setOnTintColor(*v);
}

void applySegmentedControl(SegmentedControl& control, Properties& p)
{
    if (const ns::Value* segments = p.raw("segments")) {
        bool valid = segments->is_array();
        for (const auto& title : valid ? *segments : ns::Value::array()) {
            valid = valid && title.is_string();
            if (valid)
                control.insertSegment(title.get<std::string>(), control.numberOfSegments());
        }
        if (!valid)
            p.build().fail(LayoutLoader::BadProperty, "property \"segments\" must be a list of titles");
    }
    if (auto v = p.integer("selectedSegmentIndex"))
        control.setSelectedSegmentIndex(*v);
    if (auto v = p.boolean("momentary"))
        control.setMomentary(*v);
    if (auto v = p.color("tintColor"))
        control.setTintColor(*v);
}

void applyPageControl(PageControl& control, Properties& p)
{
    if (auto v = p.integer("numberOfPages"))
        control.setNumberOfPages(*v);
    if (auto v = p.integer("currentPage"))
        control.setCurrentPage(*v);
    if (auto v = p.boolean("hidesForSinglePage"))
        control.setHidesForSinglePage(*v);
    if (auto v = p.color("pageIndicatorTintColor"))
        control.setPageIndicatorTintColor(*v);
    if (auto v = p.color("currentPageIndicatorTintColor"))
        control.setCurrentPageIndicatorTintColor(*v);
}

void applyActivityIndicator(ActivityIndicatorView& view, Properties& p)
{
    if (auto v = p.choice("style", std::map<std::string, ActivityIndicatorView::Style, std::less<>> {
                                       { "whiteLarge", ActivityIndicatorView::Style::WhiteLarge },
                                       { "white", ActivityIndicatorView::Style::White },
                                       { "gray", ActivityIndicatorView::Style::Gray } }))
        view.setStyle(*v);
    if (auto v = p.color("color"))
        view.setColor(*v);
    if (auto v = p.boolean("hidesWhenStopped"))
        view.setHidesWhenStopped(*v);
    if (auto v = p.boolean("animating"); v && *v)
        view.startAnimating();
}

void applyProgressView(ProgressView& view, Properties& p)
{
    if (auto v = p.number("progress"))
        view.setProgress(*v);
    if (auto v = p.color("progressTintColor"))
        view.setProgressTintColor(*v);
    if (auto v = p.color("trackTintColor"))
        view.setTrackTintColor(*v);
}

// Every class's properties, the platform's base classes first.
void applyAll(View& view, Properties& p)
{
    applyView(view, p);
    if (auto v = dynamic_cast<ScrollView*>(&view))
        applyScrollView(*v, p);
    if (auto v = dynamic_cast<TableView*>(&view))
        applyTableView(*v, p);
    if (auto v = dynamic_cast<TextView*>(&view))
        applyTextView(*v, p);
    if (auto v = dynamic_cast<Label*>(&view))
        applyLabel(*v, p);
    if (auto v = dynamic_cast<ImageView*>(&view))
        applyImageView(*v, p);
    if (auto v = dynamic_cast<Control*>(&view))
        applyControl(*v, p);
    if (auto v = dynamic_cast<Button*>(&view))
        applyButton(*v, p);
    if (auto v = dynamic_cast<TextField*>(&view))
        applyTextField(*v, p);
    if (auto v = dynamic_cast<Switch*>(&view))
        applySwitch(*v, p);
    if (auto v = dynamic_cast<SegmentedControl*>(&view))
        applySegmentedControl(*v, p);
    if (auto v = dynamic_cast<PageControl*>(&view))
        applyPageControl(*v, p);
    if (auto v = dynamic_cast<ActivityIndicatorView*>(&view))
        applyActivityIndicator(*v, p);
    if (auto v = dynamic_cast<ProgressView*>(&view))
        applyProgressView(*v, p);
    if (auto v = dynamic_cast<WebView*>(&view))
        if (auto scales = p.boolean("scalesPageToFit"))
            v->setScalesPageToFit(*scales);
    if (auto v = dynamic_cast<TableViewCell*>(&view))
        applyTableViewCell(*v, p);
}

// ---- Classes ----------------------------------------------------------------

// Built-in classes read the properties their constructors take.
using BuiltIn = std::function<std::shared_ptr<View>(Properties&)>;

const std::map<std::string, BuiltIn, std::less<>>& builtInClasses()
{
    static const std::map<std::string, BuiltIn, std::less<>> classes {
        { "View", [](Properties&) { return std::make_shared<View>(); } },
        { "Label", [](Properties&) { return std::make_shared<Label>(); } },
        { "Button",
            [](Properties& p) {
                auto type = p.choice("buttonType", std::map<std::string, Button::Type, std::less<>> {
                                                       { "custom", Button::Type::Custom },
                                                       { "system", Button::Type::System } });
                return std::make_shared<Button>(Rect {}, type.value_or(Button::Type::Custom));
            } },
        { "ImageView", [](Properties&) { return std::make_shared<ImageView>(); } },
        { "ScrollView", [](Properties&) { return std::make_shared<ScrollView>(); } },
        { "TableView",
            [](Properties& p) {
                auto style = p.choice("style", std::map<std::string, TableView::Style, std::less<>> {
                                                   { "plain", TableView::Style::Plain },
                                                   { "grouped", TableView::Style::Grouped } });
                return std::make_shared<TableView>(Rect {}, style.value_or(TableView::Style::Plain));
            } },
        { "TableViewCell",
            [](Properties& p) {
                auto style = p.choice("style", std::map<std::string, TableViewCell::Style, std::less<>> {
                                                   { "default", TableViewCell::Style::Default },
                                                   { "subtitle", TableViewCell::Style::Subtitle },
                                                   { "value1", TableViewCell::Style::Value1 } });
                return std::make_shared<TableViewCell>(style.value_or(TableViewCell::Style::Default),
                    p.string("reuseIdentifier").value_or(std::string()));
            } },
        { "TextField", [](Properties&) { return std::make_shared<TextField>(); } },
        { "TextView", [](Properties&) { return std::make_shared<TextView>(); } },
        { "Switch", [](Properties&) { return std::make_shared<Switch>(); } },
        { "SegmentedControl", [](Properties&) { return std::make_shared<SegmentedControl>(); } },
        { "PageControl", [](Properties&) { return std::make_shared<PageControl>(); } },
        { "ActivityIndicatorView", [](Properties&) { return std::make_shared<ActivityIndicatorView>(); } },
        { "ProgressView", [](Properties&) { return std::make_shared<ProgressView>(); } },
        { "WebView", [](Properties&) { return std::make_shared<WebView>(); } },
        { "DatePicker", [](Properties&) { return std::make_shared<DatePicker>(); } },
    };
    return classes;
}

std::mutex g_registeredMutex;
std::map<std::string, LayoutLoader::Factory, std::less<>> g_registered;

// Builds one view object and its subviews; null on the first error.
std::shared_ptr<View> buildView(const ns::Value& object, Build& build, int depth)
{
    if (!object.is_object()) {
        build.fail(LayoutLoader::Malformed, "a view must be an object");
        return nullptr;
    }
    if (depth > 64) {
        build.fail(LayoutLoader::Malformed, "views nest too deep");
        return nullptr;
    }
    const ns::Value* classValue = ns::find(object, "class");
    std::string className = classValue && classValue->is_string() ? classValue->get<std::string>() : "View";
    Properties p(object, build, className);
    p.raw("class");

    std::shared_ptr<View> view;
    if (auto builtIn = builtInClasses().find(className); builtIn != builtInClasses().end()) {
        view = builtIn->second(p);
    } else {
        LayoutLoader::Factory factory;
        {
            std::lock_guard lock(g_registeredMutex);
            if (auto it = g_registered.find(className); it != g_registered.end())
                factory = it->second;
        }
        if (!factory) {
            build.fail(LayoutLoader::UnknownClass, "unknown class \"" + className + "\"");
            return nullptr;
        }
        view = factory();
        if (!view) {
            build.fail(LayoutLoader::UnknownClass, "class \"" + className + "\" made no view");
            return nullptr;
        }
    }
    applyAll(*view, p);
    if (auto outlet = p.string("outlet")) {
        view->setIdentifier(*outlet);
        build.outlets.emplace_back(*outlet, view);
    }
    if (const ns::Value* subviews = p.raw("subviews")) {
        if (!subviews->is_array()) {
            build.fail(LayoutLoader::Malformed, "\"subviews\" of " + className + " must be a list");
            return nullptr;
        }
        // A cell's views go in its content view.
        View& parent = dynamic_cast<TableViewCell*>(view.get()) ? *static_cast<TableViewCell&>(*view).contentView() : *view;
        for (const auto& child : *subviews) {
            auto subview = buildView(child, build, depth + 1);
            if (!subview)
                return nullptr;
            parent.addSubview(std::move(subview));
        }
    }
    if (!p.checkAllUsed() || build.error)
        return nullptr;
    return view;
}

// Checks every outlet and action against the screen's, then binds them all.
bool bind(Build& build, const LayoutBindings& bindings)
{
    std::set<std::string, std::less<>> seen;
    for (auto& [name, view] : build.outlets) {
        const LayoutBindings::Outlet* outlet = bindings.outlet(name);
        if (!outlet)
            return build.fail(LayoutLoader::UnknownOutlet, "outlet \"" + name + "\" is not one the screen has");
        if (!seen.insert(name).second)
            return build.fail(LayoutLoader::Malformed, "outlet \"" + name + "\" appears twice");
        if (!outlet->accepts(*view))
            return build.fail(LayoutLoader::OutletType, "outlet \"" + name + "\" cannot hold a view of this class");
    }
    for (auto& name : bindings.outletNames())
        if (!seen.contains(name))
            return build.fail(LayoutLoader::MissingOutlet, "the screen's outlet \"" + name + "\" is not in the file");
    for (auto& action : build.actions)
        if (!bindings.action(action.name))
            return build.fail(LayoutLoader::UnknownAction, "action \"" + action.name + "\" is not one the screen has");

    for (auto& [name, view] : build.outlets)
        bindings.outlet(name)->assign(view);
    for (auto& action : build.actions)
        action.control->addAction(*bindings.action(action.name), action.events);
    return true;
}

}  // namespace

void LayoutLoader::registerClass(std::string name, Factory factory)
{
    std::lock_guard lock(g_registeredMutex);
    g_registered[std::move(name)] = std::move(factory);
}

std::shared_ptr<View> LayoutLoader::load(std::string_view name, LayoutBindings* bindings, ns::ErrorOut error)
{
    return load(name, ns::Bundle::main(), bindings, error);
}

std::shared_ptr<View> LayoutLoader::load(std::string_view name, const ns::Bundle& bundle, LayoutBindings* bindings,
    ns::ErrorOut error)
{
    auto path = bundle.pathForResource(name, "json", "layouts");
    if (!path) {
        ns::setError(error, ns::Error::make(kErrorDomain, NotFound,
                                "layout \"" + std::string(name) + "\" is not in " + (bundle.resourcePath() / "layouts").string()));
        return nullptr;
    }
    return loadFile(*path, bindings, error);
}

std::shared_ptr<View> LayoutLoader::loadFile(const std::filesystem::path& path, LayoutBindings* bindings,
    ns::ErrorOut error)
{
    ns::Error readError;
    auto bytes = ns::Files::read(path, &readError);
    if (!bytes) {
        ns::setError(error, ns::Error::make(kErrorDomain, NotFound,
                                path.filename().string() + ": cannot be read: " + readError.localizedDescription()));
        return nullptr;
    }
    return loadData(*bytes, path.filename().string(), bindings, error);
}

std::shared_ptr<View> LayoutLoader::loadData(std::string_view json, std::string_view fileName, LayoutBindings* bindings,
    ns::ErrorOut error)
{
    Build build;
    build.file = fileName;
    ns::Error parseError;
    auto root = ns::JsonSerialization::JSONObjectWithData(json, 0, &parseError);
    std::shared_ptr<View> view;
    if (!root)
        build.fail(Malformed, "not valid JSON: " + parseError.localizedDescription());
    else
        view = buildView(*root, build, 0);
    if (view && bindings && !bind(build, *bindings))
        view.reset();
    if (!view) {
        ns::setError(error, *build.error);
        return nullptr;
    }
    return view;
}

}  // namespace ui
