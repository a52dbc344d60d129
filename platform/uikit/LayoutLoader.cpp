/*
 * Turns a JSON layout into a tree of views and, given bindings, fills the screen's outlets and
 * connects its actions. Loading goes from a name to a path, to bytes, to parsed JSON; buildView
 * then makes each view, puts its properties on and recurses into its subviews. One Build travels
 * along with the first error, the outlets and the actions, so that bind can check them all before
 * it touches the screen. The same property table serves propertiesOf, which reads a view back in
 * the file's terms. Classes from outside share one map behind a mutex and must be registered
 * before a layout names them.
 */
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

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

namespace ui {

namespace {

// ---- Reading values ---------------------------------------------------------

std::optional<Color> parseColor(const ns::Value& v)
{
    // Names match exactly, case included, and are tried before the # form.
    static const std::map<std::string, Color, std::less<>> named {
        { "black", Color::black() }, { "white", Color::white() }, { "red", Color::red() },
        { "green", Color::green() }, { "blue", Color::blue() }, { "yellow", Color::yellow() },
        { "magenta", Color::magenta() }, { "cyan", Color::cyan() }, { "orange", Color::orange() },
        { "purple", Color::purple() }, { "brown", Color::brown() }, { "gray", Color::gray() },
        { "lightGray", Color::lightGray() }, { "darkGray", Color::darkGray() }, { "clear", Color::clear() },
    };
    // A list of another length falls through to the string test below and is refused there. With
    // three components the alpha is 1.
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
    // Either # and six digits, which is opaque, or # and eight digits with the alpha last.
    if (text.size() != 7 && text.size() != 9)
        return std::nullopt;
    // Each character after the # must be a hex digit, because std::stoi below does not check that
    // itself: on "g0" it would throw, and on "1g" it would quietly read just the 1.
    if (text[0] != '#' || text.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
        return std::nullopt;
    // Channel i is the pair of digits at 1 + 2 * i. In "#ff8000" channel 1 starts at position 3,
    // reads "80", which is 128, and gives 128 / 255, about 0.502.
    auto channel = [&](int i) { return std::stoi(text.substr(1 + 2 * i, 2), nullptr, 16) / 255.0; };
    return Color(channel(0), channel(1), channel(2), text.size() == 9 ? channel(3) : 1.0);
}

// Reads a list of exactly count finite numbers; a different length or a single bad element refuses
// the whole list. The codecs for rectangles, sizes and insets index the result without a test and
// rely on that length.
std::optional<std::vector<double>> parseNumbers(const ns::Value& v, std::size_t count)
{
    if (!v.is_array() || v.size() != count)
        return std::nullopt;
    std::vector<double> numbers;
    for (const auto& n : v) {
        // Infinities and NaN are refused here, so they cannot reach a frame, a size or an inset
        // through a file.
        if (!n.is_number() || !std::isfinite(n.get<double>()))
            return std::nullopt;
        numbers.push_back(n.get<double>());
    }
    return numbers;
}

// What one build collects: the first error, the outlets and the actions.
struct Build {
    // Goes in front of each message, as in "main.json: views nest too deep".
    std::string file;
    // Empty as long as nothing has failed. Whoever ends up without a view finds the reason here.
    std::optional<ns::Error> error;
    // In the order the views were built, so a view comes before its subviews. A name may stand
    // here twice; bind is what rejects that.
    std::vector<std::pair<std::string, std::shared_ptr<View>>> outlets;
    // One event of one control, waiting to be connected. The shared pointer keeps the control
    // alive until bind gets to it.
    struct Action {
        std::shared_ptr<Control> control;
        unsigned events;
        // The action's name as the file gives it, not yet looked up among the screen's.
        std::string name;
    };
    std::vector<Action> actions;

    // Keeps the first error and ignores later ones, because reading goes on after a bad value and
    // the first message is the one reported. The result is false each time, so a caller that
    // returns bool can fail in one statement.
    bool fail(LayoutLoader::ErrorCode code, const std::string& message)
    {
        if (!error)
            error = ns::Error::make(LayoutLoader::kErrorDomain, code, file + ": " + message);
        return false;
    }
};

// How one kind of value is read from a file and written back as the file
// would say it.
template <typename T>
struct Codec {
    std::string expected;  // for the error on a value of the wrong kind
    // Gives nothing for a value it refuses; Properties::read turns that into an error that quotes
    // the expected text.
    std::function<std::optional<T>(const ns::Value&)> parse;
    // Goes the other way, to a form that parse takes. The codecs made by choice give null for a
    // value that has no name.
    std::function<ns::Value(const T&)> encode;
};

// The keys of one view object; each read marks its key used, and a value of
// the wrong kind fails the build.
class Properties {
public:
    // Holds the object and the build by reference, so both must outlive it. The class name serves
    // the messages only, and for a button's state it is longer, such as Button state "selected".
    Properties(const ns::Value& object, Build& build, std::string className)
        : m_object(object), m_build(build), m_class(std::move(className)) { }

    // Marks the key even when the object lacks it, which does no harm: checkAllUsed walks the keys
    // that are present and looks for the ones nobody asked for. A null result means the key is
    // absent.
    const ns::Value* raw(std::string_view key)
    {
        m_used.emplace(key);
        return ns::find(m_object, key);
    }

    // Gives nothing both for an absent key and for a bad value, but only the bad value leaves an
    // error in the build. A caller can therefore go on with a default in both cases, and buildView
    // gives up at its end if there was an error.
    template <typename T>
    std::optional<T> read(std::string_view key, const Codec<T>& codec)
    {
        const ns::Value* v = raw(key);
        if (!v)
            return std::nullopt;
        std::optional<T> parsed = codec.parse(*v);
        if (!parsed)
            m_build.fail(LayoutLoader::BadProperty,
                "property \"" + std::string(key) + "\" of " + m_class + " must be " + codec.expected);
        return parsed;
    }

    const std::string& className() const { return m_class; }
    Build& build() { return m_build; }

    // Fails the build on a key no class used.
    bool checkAllUsed()
    {
        // A key counts as used only once raw has been asked for it, so this has to come after the
        // last read of the object. Called earlier, it would refuse a valid key whose turn had not
        // come.
        for (auto& [key, value] : m_object.items())
            if (!m_used.contains(key))
                return m_build.fail(LayoutLoader::BadProperty, "unknown property \"" + key + "\" of " + m_class);
        return true;
    }

private:
    const ns::Value& m_object;
    Build& m_build;
    std::string m_class;
    // Holds its own copies of the keys, since raw is handed only a view of each. The transparent
    // comparison is what lets a string view be looked up without making a string.
    std::set<std::string, std::less<>> m_used;
};

// ---- Kinds of values --------------------------------------------------------

const Codec<double> kNumber { "a number",
    [](const ns::Value& v) -> std::optional<double> {
        if (v.is_number() && std::isfinite(v.get<double>()))
            return v.get<double>();
        return std::nullopt;
    },
    [](const double& d) { return ns::Value(d); } };

// A number that fits an int; a fraction is cut off.
const Codec<int> kInteger { "a whole number",
    [](const ns::Value& v) -> std::optional<int> {
        if (!v.is_number())
            return std::nullopt;
        double d = v.get<double>();
        // The bounds lie one beyond int's on either side and are themselves excluded, because the
        // cast cuts towards zero: 2147483647.9 passes and becomes 2147483647, while 2147483648 is
        // refused. Casting a double that does not fit is undefined behaviour, so the test must
        // come first. A NaN fails the comparisons and is refused with the rest.
        if (!(d > std::numeric_limits<int>::min() - 1.0 && d < std::numeric_limits<int>::max() + 1.0))
            return std::nullopt;
        return static_cast<int>(d);
    },
    [](const int& i) { return ns::Value(i); } };

// Takes only JSON's own true and false; 0, 1 and the text "true" are refused.
const Codec<bool> kBoolean { "true or false",
    [](const ns::Value& v) { return v.is_boolean() ? std::optional<bool>(v.get<bool>()) : std::nullopt; },
    [](const bool& b) { return ns::Value(b); } };

const Codec<std::string> kText { "a text",
    [](const ns::Value& v) { return v.is_string() ? std::optional<std::string>(v.get<std::string>()) : std::nullopt; },
    [](const std::string& text) { return ns::Value(text); } };

// Writes one channel as two lowercase hex digits, the reverse of what parseColor does with a pair
// of digits.
std::string hexByte(double channel)
{
    static const char* digits = "0123456789abcdef";
    // Clamping first keeps the byte within 0 to 255, so both digits index inside the table. A
    // channel of 0.5 becomes 127.5, rounds to 128, and 128 / 16 and 128 % 16 give the digits 8 and
    // 0.
    int byte = static_cast<int>(std::lround(std::clamp(channel, 0.0, 1.0) * 255));
    return { digits[byte / 16], digits[byte % 16] };
}

// The alpha is written even when it is 1, so a colour of 1, 0, 0 with alpha 1 comes out as
// "#ff0000ff". That is the nine character form, which parseColor takes as well; names and lists
// are never written back.
const Codec<Color> kColor { "a colour (\"#rrggbb\", \"#rrggbbaa\", a name or [r, g, b])", parseColor,
    [](const Color& c) { return ns::Value("#" + hexByte(c.r()) + hexByte(c.g()) + hexByte(c.b()) + hexByte(c.a())); } };

// The origin comes before the size, in parse and encode alike. Only the count and finiteness are
// checked, so negative numbers pass.
const Codec<Rect> kRect { "[x, y, width, height]",
    [](const ns::Value& v) -> std::optional<Rect> {
        auto n = parseNumbers(v, 4);
        return n ? std::optional<Rect>(Rect { (*n)[0], (*n)[1], (*n)[2], (*n)[3] }) : std::nullopt;
    },
    [](const Rect& r) {
        return ns::Value::array({ r.origin.x, r.origin.y, r.size.width, r.size.height });
    } };

const Codec<Size> kSize { "[width, height]",
    [](const ns::Value& v) -> std::optional<Size> {
        auto n = parseNumbers(v, 2);
        return n ? std::optional<Size>(Size { (*n)[0], (*n)[1] }) : std::nullopt;
    },
    [](const Size& s) {
        return ns::Value::array({ s.width, s.height });
    } };

// The edges run counter-clockwise from the top. Both functions must keep to this order, or insets
// read back from a view would swap edges when loaded again.
const Codec<EdgeInsets> kInsets { "[top, left, bottom, right]",
    [](const ns::Value& v) -> std::optional<EdgeInsets> {
        auto n = parseNumbers(v, 4);
        return n ? std::optional<EdgeInsets>(EdgeInsets { (*n)[0], (*n)[1], (*n)[2], (*n)[3] }) : std::nullopt;
    },
    [](const EdgeInsets& i) {
        return ns::Value::array({ i.top, i.left, i.bottom, i.right });
    } };

// Named images.
const Codec<Image> kImage { "a text",
    [](const ns::Value& v) {
        // Whatever the text, it counts as a good value here; what Image::named makes of an unknown
        // name is not looked at, so a misspelt image does not give a BadProperty error from this
        // codec.
        return v.is_string() ? std::optional<Image>(Image::named(v.get_ref<const std::string&>())) : std::nullopt;
    },
    [](const Image& image) { return ns::Value(image.name()); } };

const Codec<cg::Font> kFont { "{ \"size\": n, \"bold\": b } or { \"name\": ..., \"size\": n }",
    [](const ns::Value& v) -> std::optional<cg::Font> {
        const ns::Value* size = ns::find(v, "size");
        // The size is required in both forms. Testing for not greater than zero, rather than for
        // zero or less, refuses a NaN along with zero and negative sizes.
        if (!size || !size->is_number() || !(size->get<double>() > 0) || !std::isfinite(size->get<double>()))
            return std::nullopt;
        double points = size->get<double>();
        const ns::Value* bold = ns::find(v, "bold");
        // A missing "bold", or one that is not a boolean, means not bold and is no error.
        bool isBold = bold && bold->is_boolean() && bold->get<bool>();
        // For a named font the weight becomes part of the name: { "name": "Foo", "bold": true,
        // "size": 12 } asks for "Foo-Bold" at 12 points. A name that is not a text is passed over,
        // and the system font is used.
        if (const ns::Value* name = ns::find(v, "name"); name && name->is_string())
            return cg::Font::named(name->get<std::string>() + (isBold ? "-Bold" : ""), points);
        return isBold ? cg::Font::boldSystemFont(points) : cg::Font::systemFont(points);
    },
    [](const cg::Font& font) {
        ns::Value v { { "size", font.pointSize() }, { "bold", font.isBold() } };
        // The system family is left unnamed, so that parse goes through systemFont or
        // boldSystemFont again instead of looking the family up by name.
        if (font.family() != cg::Font::kSystemFamily)
            v["name"] = font.family();
        return v;
    } };

template <typename E>
using Names = std::map<std::string, E, std::less<>>;

// One of a set of names.
template <typename E>
Codec<E> choice(const Names<E>& names)
{
    // The names are listed in the map's order, which is alphabetical. For the alignments the text
    // is: one of "center" "left" "right".
    std::string expected = "one of";
    for (auto& [name, value] : names)
        expected += " \"" + name + "\"";
    // Both functions keep their own copy of the names, because some callers pass a map made on the
    // spot, which is gone once the table has been built.
    return { expected,
        [names](const ns::Value& v) -> std::optional<E> {
            if (!v.is_string())
                return std::nullopt;
            auto it = names.find(v.get_ref<const std::string&>());
            return it == names.end() ? std::nullopt : std::optional<E>(it->second);
        },
        [names](const E& value) {
            // The map is ordered by name, so finding a value means walking it; if two names shared
            // a value, the alphabetically first would be written.
            for (auto& [name, named] : names)
                if (named == value)
                    return ns::Value(name);
            // No name fits the value, so it reads back as null instead of borrowing a wrong name.
            return ns::Value();
        } };
}

// A list of names whose flags are or-ed together.
Codec<unsigned> flags(const Names<unsigned>& names, std::string expected)
{
    // As in choice, each function holds a copy of the names and so does not depend on the caller's
    // map.
    return { std::move(expected),
        [names](const ns::Value& v) -> std::optional<unsigned> {
            if (!v.is_array())
                return std::nullopt;
            // An empty list is valid and gives 0. A name given twice changes nothing, since its
            // bits are already set.
            unsigned bits = 0;
            for (const auto& name : v) {
                // Looking up only texts and treating everything else as not found lets one test
                // below refuse both. One bad element refuses the whole list.
                auto it = name.is_string() ? names.find(name.get_ref<const std::string&>()) : names.end();
                if (it == names.end())
                    return std::nullopt;
                bits |= it->second;
            }
            return bits;
        },
        [names](const unsigned& bits) {
            // The names come out in the map's order and not in the file's: ["flexibleWidth",
            // "flexibleHeight"] reads back with flexibleHeight first. With no flag set the list is
            // empty, and bits without a name are left out.
            ns::Value list = ns::Value::array();
            for (auto& [name, flag] : names)
                if (bits & flag)
                    list.push_back(name);
            return list;
        } };
}

const Codec<std::vector<std::string>> kTitles { "a list of titles",
    [](const ns::Value& v) -> std::optional<std::vector<std::string>> {
        if (!v.is_array())
            return std::nullopt;
        std::vector<std::string> titles;
        for (const auto& title : v) {
            // One entry that is not a text refuses the whole list, while an empty list passes.
            if (!title.is_string())
                return std::nullopt;
            titles.push_back(title.get<std::string>());
        }
        return titles;
    },
    [](const std::vector<std::string>& titles) { return ns::Value(titles); } };

// ---- Names of the platform's values -----------------------------------------

const Names<TextAlignment> kAlignments { { "left", TextAlignment::Left }, { "center", TextAlignment::Center },
    { "right", TextAlignment::Right } };
const Names<LineBreakMode> kLineBreaks { { "wordWrap", LineBreakMode::WordWrap },
    { "charWrap", LineBreakMode::CharWrap }, { "truncateTail", LineBreakMode::TruncateTail } };
const Names<ContentMode> kContentModes { { "scaleToFill", ContentMode::ScaleToFill },
    { "scaleAspectFit", ContentMode::ScaleAspectFit }, { "scaleAspectFill", ContentMode::ScaleAspectFill },
    { "center", ContentMode::Center } };
// Read through flags, so a file gives a list of these names and the view gets them combined in one
// mask.
const Names<unsigned> kAutoresizing { { "flexibleLeftMargin", View::FlexibleLeftMargin },
    { "flexibleWidth", View::FlexibleWidth }, { "flexibleRightMargin", View::FlexibleRightMargin },
    { "flexibleTopMargin", View::FlexibleTopMargin }, { "flexibleHeight", View::FlexibleHeight },
    { "flexibleBottomMargin", View::FlexibleBottomMargin } };
// The keys of an "actions" object. Each event there is looked up by itself, so several events of a
// control can name the same action or different ones.
const Names<unsigned> kEvents { { "touchDown", Control::TouchDown }, { "touchDownRepeat", Control::TouchDownRepeat },
    { "touchDragInside", Control::TouchDragInside }, { "touchDragOutside", Control::TouchDragOutside },
    { "touchDragEnter", Control::TouchDragEnter }, { "touchDragExit", Control::TouchDragExit },
    { "touchUpInside", Control::TouchUpInside }, { "touchUpOutside", Control::TouchUpOutside },
    { "touchCancel", Control::TouchCancel }, { "valueChanged", Control::ValueChanged },
    { "editingDidBegin", Control::EditingDidBegin }, { "editingChanged", Control::EditingChanged },
    { "editingDidEnd", Control::EditingDidEnd }, { "editingDidEndOnExit", Control::EditingDidEndOnExit } };
// The normal state is missing on purpose: its values stand directly in the button's own object,
// and only these states go under "states".
const Names<unsigned> kStates { { "highlighted", Control::Highlighted }, { "disabled", Control::Disabled },
    { "selected", Control::Selected } };
// TextView and TextField share these names, and the return keys below as well.
const Names<KeyboardType> kKeyboards { { "default", KeyboardType::Default },
    { "asciiCapable", KeyboardType::ASCIICapable }, { "numbersAndPunctuation", KeyboardType::NumbersAndPunctuation },
    { "url", KeyboardType::URL }, { "numberPad", KeyboardType::NumberPad }, { "phonePad", KeyboardType::PhonePad },
    { "emailAddress", KeyboardType::EmailAddress }, { "decimalPad", KeyboardType::DecimalPad } };
const Names<ReturnKeyType> kReturnKeys { { "default", ReturnKeyType::Default }, { "go", ReturnKeyType::Go },
    { "join", ReturnKeyType::Join }, { "next", ReturnKeyType::Next }, { "route", ReturnKeyType::Route },
    { "search", ReturnKeyType::Search }, { "send", ReturnKeyType::Send }, { "done", ReturnKeyType::Done } };

// ---- The properties a file may set ------------------------------------------

// One property of one class: its key, how it is put on a view of the class,
// and how it reads back as a file would say it (none for the ones that
// connect rather than set, like "actions").
struct LayoutProperty {
    // Not unique in the table: "text" is there for TextView, Label, TextField and TableViewCell,
    // and isOf tells them apart.
    std::string key;
    // Has to be asked before apply or read, since those cast the view to the property's class
    // without a test of their own.
    std::function<bool(const View&)> isOf;
    // Fetches the value from the Properties itself and leaves the view alone when the key is
    // absent.
    std::function<void(View&, Properties&)> apply;
    std::function<ns::Value(const View&)> read;
};

// A property of class V with values of kind T: `set(view, value)` puts it
// on, `get(view)` reads it back. Not inlined: the table's one function,
// made of all of them, took the instrumented build half a minute more.
template <typename V, typename T, typename Set, typename Get>
[[gnu::noinline]] LayoutProperty property(std::string key, Codec<T> codec, Set set, Get get)
{
    // Takes a copy of the codec, and must stand before apply, which moves the codec away.
    auto read = [codec, get](const View& view) { return codec.encode(get(static_cast<const V&>(view))); };
    // Captures a copy of the key, because the return statement below still has to move the
    // original into the result.
    auto apply = [key, codec = std::move(codec), set](View& view, Properties& p) {
        // With an absent key the view keeps the value it was made with. With a bad one the build
        // has already failed inside read, and the setter is not called either.
        if (auto value = p.read(key, codec))
            set(static_cast<V&>(view), *value);
    };
    // Tests the view's actual type, so a view of a class derived from V, a registered one
    // included, takes V's properties too.
    auto applies = [](const View& view) {
        if constexpr (std::is_same_v<V, View>)
            return true;  // every view (and no null test GCC would flag)
        else
            return dynamic_cast<const V*>(&view) != nullptr;
    };
    return { std::move(key), std::move(applies), std::move(apply), std::move(read) };
}

// A property that a file sets but that does not read back.
template <typename V>
LayoutProperty setOnly(std::string key, std::function<void(V&, Properties&)> apply)
{
    // The null at the end stands for the missing read function; propertiesOf tests for it and
    // passes over the property.
    return { std::move(key), [](const View& view) { return dynamic_cast<const V*>(&view) != nullptr; },
        [apply = std::move(apply)](View& view, Properties& p) { apply(static_cast<V&>(view), p); }, nullptr };
}

// What a button shows in one state.
std::vector<LayoutProperty> buttonStateProperties(unsigned state)
{
    // Each setter and getter carries the state with it. The same four keys can so serve the
    // button's own object, with the normal state, and each object under "states".
    return {
        property<Button>(
            "title", kText, [state](Button& b, const std::string& v) { b.setTitle(v, state); },
            [state](const Button& b) { return b.titleForState(state); }),
        property<Button>(
            "titleColor", kColor, [state](Button& b, const Color& v) { b.setTitleColor(v, state); },
            [state](const Button& b) { return b.titleColorForState(state); }),
        property<Button>(
            "image", kImage, [state](Button& b, const Image& v) { b.setImage(v, state); },
            [state](const Button& b) { return b.imageForState(state); }),
        property<Button>(
            "backgroundImage", kImage, [state](Button& b, const Image& v) { b.setBackgroundImage(v, state); },
            [state](const Button& b) { return b.backgroundImageForState(state); }),
    };
}

// Only notes what the file asks for; nothing is connected before bind has found the names among
// the screen's actions. For { "touchUpInside": "save" } it adds one entry with this control, that
// event's flag and "save".
void connectActions(Control& control, Properties& p)
{
    const ns::Value* actions = p.raw("actions");
    if (!actions)
        return;
    if (!actions->is_object()) {
        p.build().fail(LayoutLoader::BadProperty, "\"actions\" of " + p.className() + " must map events to actions");
        return;
    }
    // Needs the control to be owned by a shared pointer already. It is, because buildView puts
    // properties on only after the class's maker or factory has returned the view. The static cast
    // holds since the table offers "actions" to controls alone.
    auto shared = std::static_pointer_cast<Control>(control.shared_from_this());
    for (auto& [event, name] : actions->items()) {
        auto it = kEvents.find(event);
        if (it == kEvents.end() || !name.is_string()) {
            // Entries noted before the bad one can stay in the list, since a build with an error
            // yields no view and is never bound.
            p.build().fail(LayoutLoader::BadProperty, "unknown control event \"" + event + "\" in " + p.className());
            return;
        }
        p.build().actions.push_back({ shared, it->second, name.get<std::string>() });
        // Tests and tools know a control without an outlet by its action.
        if (control.identifier().empty())
            control.setIdentifier(name.get<std::string>());
    }
}

// Reads an object such as { "disabled": { "titleColor": "gray" } }, where each key is a state and
// each value holds the same keys that the button itself takes for its normal state.
void applyButtonStates(Button& button, Properties& p)
{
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
        // Each state gets a Properties of its own, so its keys are marked apart from the button's;
        // a "title" used in the button's object does not count for one in here. Errors still go to
        // the shared build.
        Properties stateProperties(values, p.build(), p.className() + " state \"" + name + "\"");
        // No isOf test is needed, as the view is known to be a button.
        for (const LayoutProperty& property : buttonStateProperties(it->second))
            property.apply(button, stateProperties);
        // The result can be dropped: a failure is kept in the build, and buildView looks there
        // before it hands the view out.
        stateProperties.checkAllUsed();
    }
}

// Every property, in the order they are put on a view: the platform's base
// classes first, so a subclass's value wins.
const std::vector<LayoutProperty>& propertyTable()
{
    // Made on the first call and unchanged afterwards. The language runs the initialisation of a
    // local static once, even if several threads arrive together, so later reads need no lock.
    static const std::vector<LayoutProperty> table = [] {
        std::vector<LayoutProperty> t {
            // View
            property<View>(
                "frame", kRect, [](View& v, const Rect& r) { v.setFrame(r); }, [](const View& v) { return v.frame(); }),
            property<View>(
                "tag", kInteger, [](View& v, int i) { v.setTag(i); }, [](const View& v) { return v.tag(); }),
            property<View>(
                "hidden", kBoolean, [](View& v, bool b) { v.setHidden(b); },
                [](const View& v) { return v.isHidden(); }),
            property<View>(
                "alpha", kNumber, [](View& v, double d) { v.setAlpha(d); }, [](const View& v) { return v.alpha(); }),
            property<View>(
                "opaque", kBoolean, [](View& v, bool b) { v.setOpaque(b); },
                [](const View& v) { return v.isOpaque(); }),
            property<View>(
                "backgroundColor", kColor, [](View& v, const Color& c) { v.setBackgroundColor(c); },
                [](const View& v) { return v.backgroundColor(); }),
            property<View>(
                "clipsToBounds", kBoolean, [](View& v, bool b) { v.setClipsToBounds(b); },
                [](const View& v) { return v.clipsToBounds(); }),
            property<View>(
                "userInteractionEnabled", kBoolean, [](View& v, bool b) { v.setUserInteractionEnabled(b); },
                [](const View& v) { return v.isUserInteractionEnabled(); }),
            property<View>(
                "contentMode", choice(kContentModes), [](View& v, ContentMode m) { v.setContentMode(m); },
                [](const View& v) { return v.contentMode(); }),
            property<View>(
                "cornerRadius", kNumber, [](View& v, double d) { v.layer().cornerRadius = d; },
                [](const View& v) { return v.layer().cornerRadius; }),
            property<View>(
                "borderWidth", kNumber, [](View& v, double d) { v.layer().borderWidth = d; },
                [](const View& v) { return v.layer().borderWidth; }),
            property<View>(
                "borderColor", kColor, [](View& v, const Color& c) { v.layer().borderColor = c; },
                [](const View& v) { return v.layer().borderColor; }),
            property<View>(
                "autoresizingMask", flags(kAutoresizing, "a list of flexible margins and sizes"),
                [](View& v, unsigned mask) { v.setAutoresizingMask(mask); },
                [](const View& v) { return v.autoresizingMask(); }),
            // ScrollView
            property<ScrollView>(
                "contentSize", kSize, [](ScrollView& v, const Size& s) { v.setContentSize(s); },
                [](const ScrollView& v) { return v.contentSize(); }),
            property<ScrollView>(
                "contentInset", kInsets, [](ScrollView& v, const EdgeInsets& i) { v.setContentInset(i); },
                [](const ScrollView& v) { return v.contentInset(); }),
            property<ScrollView>(
                "pagingEnabled", kBoolean, [](ScrollView& v, bool b) { v.setPagingEnabled(b); },
                [](const ScrollView& v) { return v.isPagingEnabled(); }),
            property<ScrollView>(
                "bounces", kBoolean, [](ScrollView& v, bool b) { v.setBounces(b); },
                [](const ScrollView& v) { return v.bounces(); }),
            property<ScrollView>(
                "scrollEnabled", kBoolean, [](ScrollView& v, bool b) { v.setScrollEnabled(b); },
                [](const ScrollView& v) { return v.isScrollEnabled(); }),
            property<ScrollView>(
                "alwaysBounceVertical", kBoolean, [](ScrollView& v, bool b) { v.setAlwaysBounceVertical(b); },
                [](const ScrollView& v) { return v.alwaysBounceVertical(); }),
            property<ScrollView>(
                "alwaysBounceHorizontal", kBoolean, [](ScrollView& v, bool b) { v.setAlwaysBounceHorizontal(b); },
                [](const ScrollView& v) { return v.alwaysBounceHorizontal(); }),
            property<ScrollView>(
                "showsVerticalScrollIndicator", kBoolean,
                [](ScrollView& v, bool b) { v.setShowsVerticalScrollIndicator(b); },
                [](const ScrollView& v) { return v.showsVerticalScrollIndicator(); }),
            property<ScrollView>(
                "showsHorizontalScrollIndicator", kBoolean,
                [](ScrollView& v, bool b) { v.setShowsHorizontalScrollIndicator(b); },
                [](const ScrollView& v) { return v.showsHorizontalScrollIndicator(); }),
            // TableView
            property<TableView>(
                "rowHeight", kNumber, [](TableView& v, double d) { v.setRowHeight(d); },
                [](const TableView& v) { return v.rowHeight(); }),
            property<TableView>(
                "sectionHeaderHeight", kNumber, [](TableView& v, double d) { v.setSectionHeaderHeight(d); },
                [](const TableView& v) { return v.sectionHeaderHeight(); }),
            property<TableView>(
                "sectionFooterHeight", kNumber, [](TableView& v, double d) { v.setSectionFooterHeight(d); },
                [](const TableView& v) { return v.sectionFooterHeight(); }),
            property<TableView>(
                "separatorStyle",
                choice(Names<TableView::SeparatorStyle> { { "none", TableView::SeparatorStyle::None },
                    { "singleLine", TableView::SeparatorStyle::SingleLine } }),
                [](TableView& v, TableView::SeparatorStyle s) { v.setSeparatorStyle(s); },
                [](const TableView& v) { return v.separatorStyle(); }),
            property<TableView>(
                "separatorColor", kColor, [](TableView& v, const Color& c) { v.setSeparatorColor(c); },
                [](const TableView& v) { return v.separatorColor(); }),
            property<TableView>(
                "allowsSelection", kBoolean, [](TableView& v, bool b) { v.setAllowsSelection(b); },
                [](const TableView& v) { return v.allowsSelection(); }),
            // TextView
            property<TextView>(
                "text", kText, [](TextView& v, const std::string& s) { v.setText(s); },
                [](const TextView& v) { return v.text(); }),
            property<TextView>(
                "font", kFont, [](TextView& v, const cg::Font& f) { v.setFont(f); },
                [](const TextView& v) { return v.font(); }),
            property<TextView>(
                "textColor", kColor, [](TextView& v, const Color& c) { v.setTextColor(c); },
                [](const TextView& v) { return v.textColor(); }),
            property<TextView>(
                "textAlignment", choice(kAlignments), [](TextView& v, TextAlignment a) { v.setTextAlignment(a); },
                [](const TextView& v) { return v.textAlignment(); }),
            property<TextView>(
                "editable", kBoolean, [](TextView& v, bool b) { v.setEditable(b); },
                [](const TextView& v) { return v.isEditable(); }),
            property<TextView>(
                "keyboardType", choice(kKeyboards), [](TextView& v, KeyboardType k) { v.setKeyboardType(k); },
                [](const TextView& v) { return v.keyboardType(); }),
            property<TextView>(
                "returnKeyType", choice(kReturnKeys), [](TextView& v, ReturnKeyType k) { v.setReturnKeyType(k); },
                [](const TextView& v) { return v.returnKeyType(); }),
            // Label
            property<Label>(
                "text", kText, [](Label& v, const std::string& s) { v.setText(s); },
                [](const Label& v) { return v.text(); }),
            property<Label>(
                "textColor", kColor, [](Label& v, const Color& c) { v.setTextColor(c); },
                [](const Label& v) { return v.textColor(); }),
            property<Label>(
                "highlightedTextColor", kColor, [](Label& v, const Color& c) { v.setHighlightedTextColor(c); },
                [](const Label& v) { return v.highlightedTextColor(); }),
            property<Label>(
                "font", kFont, [](Label& v, const cg::Font& f) { v.setFont(f); },
                [](const Label& v) { return v.font(); }),
            property<Label>(
                "textAlignment", choice(kAlignments), [](Label& v, TextAlignment a) { v.setTextAlignment(a); },
                [](const Label& v) { return v.textAlignment(); }),
            property<Label>(
                "numberOfLines", kInteger, [](Label& v, int n) { v.setNumberOfLines(n); },
                [](const Label& v) { return v.numberOfLines(); }),
            property<Label>(
                "lineBreakMode", choice(kLineBreaks), [](Label& v, LineBreakMode m) { v.setLineBreakMode(m); },
                [](const Label& v) { return v.lineBreakMode(); }),
            property<Label>(
                "adjustsFontSizeToFitWidth", kBoolean, [](Label& v, bool b) { v.setAdjustsFontSizeToFitWidth(b); },
                [](const Label& v) { return v.adjustsFontSizeToFitWidth(); }),
            property<Label>(
                "minimumScaleFactor", kNumber, [](Label& v, double d) { v.setMinimumScaleFactor(d); },
                [](const Label& v) { return v.minimumScaleFactor(); }),
            // ImageView
            property<ImageView>(
                "image", kImage, [](ImageView& v, const Image& i) { v.setImage(i); },
                [](const ImageView& v) { return v.image(); }),
            property<ImageView>(
                "highlightedImage", kImage, [](ImageView& v, const Image& i) { v.setHighlightedImage(i); },
                [](const ImageView& v) { return v.highlightedImage(); }),
            // Control
            property<Control>(
                "enabled", kBoolean, [](Control& v, bool b) { v.setEnabled(b); },
                [](const Control& v) { return v.isEnabled(); }),
            property<Control>(
                "selected", kBoolean, [](Control& v, bool b) { v.setSelected(b); },
                [](const Control& v) { return v.isSelected(); }),
            setOnly<Control>("actions", connectActions),
        };
        // Button
        for (LayoutProperty& normal : buttonStateProperties(Control::Normal))
            t.push_back(std::move(normal));
        // A second list, because the button's state properties come from a function and have to
        // stand between Control's properties and these.
        std::vector<LayoutProperty> rest {
            property<Button>(
                "font", kFont, [](Button& v, const cg::Font& f) { v.titleLabel()->setFont(f); },
                [](const Button& v) { return v.titleLabel()->font(); }),
            setOnly<Button>("states", applyButtonStates),
            // TextField
            property<TextField>(
                "text", kText, [](TextField& v, const std::string& s) { v.setText(s); },
                [](const TextField& v) { return v.text(); }),
            property<TextField>(
                "placeholder", kText, [](TextField& v, const std::string& s) { v.setPlaceholder(s); },
                [](const TextField& v) { return v.placeholder(); }),
            property<TextField>(
                "font", kFont, [](TextField& v, const cg::Font& f) { v.setFont(f); },
                [](const TextField& v) { return v.font(); }),
            property<TextField>(
                "textColor", kColor, [](TextField& v, const Color& c) { v.setTextColor(c); },
                [](const TextField& v) { return v.textColor(); }),
            property<TextField>(
                "textAlignment", choice(kAlignments), [](TextField& v, TextAlignment a) { v.setTextAlignment(a); },
                [](const TextField& v) { return v.textAlignment(); }),
            property<TextField>(
                "borderStyle",
                choice(Names<TextField::BorderStyle> { { "none", TextField::BorderStyle::None },
                    { "line", TextField::BorderStyle::Line }, { "bezel", TextField::BorderStyle::Bezel },
                    { "roundedRect", TextField::BorderStyle::RoundedRect } }),
                [](TextField& v, TextField::BorderStyle s) { v.setBorderStyle(s); },
                [](const TextField& v) { return v.borderStyle(); }),
            property<TextField>(
                "keyboardType", choice(kKeyboards), [](TextField& v, KeyboardType k) { v.setKeyboardType(k); },
                [](const TextField& v) { return v.keyboardType(); }),
            property<TextField>(
                "returnKeyType", choice(kReturnKeys), [](TextField& v, ReturnKeyType k) { v.setReturnKeyType(k); },
                [](const TextField& v) { return v.returnKeyType(); }),
            property<TextField>(
                "secureTextEntry", kBoolean, [](TextField& v, bool b) { v.setSecureTextEntry(b); },
                [](const TextField& v) { return v.isSecureTextEntry(); }),
            // Switch
            property<Switch>(
                "on", kBoolean, [](Switch& v, bool b) { v.setOn(b); }, [](const Switch& v) { return v.isOn(); }),
            property<Switch>(
                "onTintColor", kColor, [](Switch& v, const Color& c) { v.setOnTintColor(c); },
                [](const Switch& v) { return v.onTintColor(); }),
            // SegmentedControl: the segments before the choice among them.
            property<SegmentedControl>(
                "segments", kTitles,
                [](SegmentedControl& v, const std::vector<std::string>& titles) {
                    // Each title goes in behind the ones already there, so the segments keep the
                    // file's order.
                    for (const std::string& title : titles)
                        v.insertSegment(title, v.numberOfSegments());
                },
                [](const SegmentedControl& v) {
                    // Collects the titles in index order, which is the list that would make the
                    // same segments again.
                    std::vector<std::string> titles;
                    for (int i = 0; i < v.numberOfSegments(); ++i)
                        titles.push_back(v.titleForSegment(i));
                    return titles;
                }),
            property<SegmentedControl>(
                "selectedSegmentIndex", kInteger, [](SegmentedControl& v, int i) { v.setSelectedSegmentIndex(i); },
                [](const SegmentedControl& v) { return v.selectedSegmentIndex(); }),
            property<SegmentedControl>(
                "momentary", kBoolean, [](SegmentedControl& v, bool b) { v.setMomentary(b); },
                [](const SegmentedControl& v) { return v.isMomentary(); }),
            property<SegmentedControl>(
                "tintColor", kColor, [](SegmentedControl& v, const Color& c) { v.setTintColor(c); },
                [](const SegmentedControl& v) { return v.tintColor(); }),
            // PageControl: the pages before the current one.
            property<PageControl>(
                "numberOfPages", kInteger, [](PageControl& v, int n) { v.setNumberOfPages(n); },
                [](const PageControl& v) { return v.numberOfPages(); }),
            property<PageControl>(
                "currentPage", kInteger, [](PageControl& v, int n) { v.setCurrentPage(n); },
                [](const PageControl& v) { return v.currentPage(); }),
            property<PageControl>(
                "hidesForSinglePage", kBoolean, [](PageControl& v, bool b) { v.setHidesForSinglePage(b); },
                [](const PageControl& v) { return v.hidesForSinglePage(); }),
            property<PageControl>(
                "pageIndicatorTintColor", kColor,
                [](PageControl& v, const Color& c) { v.setPageIndicatorTintColor(c); },
                [](const PageControl& v) { return v.pageIndicatorTintColor(); }),
            property<PageControl>(
                "currentPageIndicatorTintColor", kColor,
                [](PageControl& v, const Color& c) { v.setCurrentPageIndicatorTintColor(c); },
                [](const PageControl& v) { return v.currentPageIndicatorTintColor(); }),
            // ActivityIndicatorView
            property<ActivityIndicatorView>(
                "style",
                choice(Names<ActivityIndicatorView::Style> { { "whiteLarge", ActivityIndicatorView::Style::WhiteLarge },
                    { "white", ActivityIndicatorView::Style::White }, { "gray", ActivityIndicatorView::Style::Gray } }),
                [](ActivityIndicatorView& v, ActivityIndicatorView::Style s) { v.setStyle(s); },
                [](const ActivityIndicatorView& v) { return v.style(); }),
            property<ActivityIndicatorView>(
                "color", kColor, [](ActivityIndicatorView& v, const Color& c) { v.setColor(c); },
                [](const ActivityIndicatorView& v) { return v.color(); }),
            property<ActivityIndicatorView>(
                "hidesWhenStopped", kBoolean, [](ActivityIndicatorView& v, bool b) { v.setHidesWhenStopped(b); },
                [](const ActivityIndicatorView& v) { return v.hidesWhenStopped(); }),
            // After hidesWhenStopped, which starting shows it again.
            property<ActivityIndicatorView>(
                "animating", kBoolean,
                [](ActivityIndicatorView& v, bool on) {
                    // False leaves the indicator as it was made; it does not stop one that is
                    // running.
                    if (on)
                        v.startAnimating();
                },
                [](const ActivityIndicatorView& v) { return v.isAnimating(); }),
            // ProgressView
            property<ProgressView>(
                "progress", kNumber, [](ProgressView& v, double d) { v.setProgress(d); },
                [](const ProgressView& v) { return v.progress(); }),
            property<ProgressView>(
                "progressTintColor", kColor, [](ProgressView& v, const Color& c) { v.setProgressTintColor(c); },
                [](const ProgressView& v) { return v.progressTintColor(); }),
            property<ProgressView>(
                "trackTintColor", kColor, [](ProgressView& v, const Color& c) { v.setTrackTintColor(c); },
                [](const ProgressView& v) { return v.trackTintColor(); }),
            // TableViewCell: the texts of its labels.
            property<TableViewCell>(
                "text", kText, [](TableViewCell& v, const std::string& s) { v.textLabel()->setText(s); },
                [](const TableViewCell& v) { return v.textLabel()->text(); }),
            property<TableViewCell>(
                "detailText", kText,
                [](TableViewCell& v, const std::string& s) {
                    // Not each cell has a detail label. Without one the text is dropped without an
                    // error, and the reader below gives an empty text.
                    if (v.detailTextLabel())
                        v.detailTextLabel()->setText(s);
                },
                [](const TableViewCell& v) {
                    return v.detailTextLabel() ? v.detailTextLabel()->text() : std::string();
                }),
            property<TableViewCell>(
                "accessoryType",
                choice(Names<TableViewCell::AccessoryType> { { "none", TableViewCell::AccessoryType::None },
                    { "disclosureIndicator", TableViewCell::AccessoryType::DisclosureIndicator },
                    { "checkmark", TableViewCell::AccessoryType::Checkmark } }),
                [](TableViewCell& v, TableViewCell::AccessoryType a) { v.setAccessoryType(a); },
                [](const TableViewCell& v) { return v.accessoryType(); }),
            property<TableViewCell>(
                "selectionStyle",
                choice(Names<TableViewCell::SelectionStyle> { { "none", TableViewCell::SelectionStyle::None },
                    { "blue", TableViewCell::SelectionStyle::Blue }, { "gray", TableViewCell::SelectionStyle::Gray } }),
                [](TableViewCell& v, TableViewCell::SelectionStyle s) { v.setSelectionStyle(s); },
                [](const TableViewCell& v) { return v.selectionStyle(); }),
        };
        // Appended last, because applyAll walks the table from front to back and the order here is
        // the order in which values are set.
        for (LayoutProperty& property : rest)
            t.push_back(std::move(property));
        return t;
    }();
    return table;
}

// The classes registered from outside, with their own properties.
struct RegisteredClass {
    // Makes the bare view for a file's object. The properties are put on afterwards, and a null
    // result fails the build.
    LayoutLoader::Factory factory;
    // Offered to views of other classes as well, since each property's isOf decides, and not the
    // class name in the file.
    std::vector<LayoutProperty> properties;
};
// Guards g_registered. A thread must not lock it twice, so no factory, setter or other function
// from outside may be called while it is held: such a function could load a layout or register a
// class and come back to it.
std::mutex g_registeredMutex;
// Keyed by the name a file gives under "class".
std::map<std::string, RegisteredClass, std::less<>> g_registered;

// The registered classes' properties: they come after the platform's, as a
// subclass's do.
std::vector<LayoutProperty> registeredProperties()
{
    // Returns copies, so the lock is gone before the first of these functions runs.
    std::lock_guard lock(g_registeredMutex);
    std::vector<LayoutProperty> properties;
    // Between registered classes the order is that of their names, not of registration or
    // inheritance. If two of them set the same thing on one view, the alphabetically later class
    // wins.
    for (auto& [name, registered] : g_registered)
        properties.insert(properties.end(), registered.properties.begin(), registered.properties.end());
    return properties;
}

// Goes through the platform's properties and then the registered ones, and puts on each that fits
// the view's type and has its key in the object. The order comes from the tables; how the file
// orders its keys does not matter. A bad value does not stop the walk, and its error waits in the
// build.
void applyAll(View& view, Properties& p)
{
    for (const LayoutProperty& property : propertyTable())
        if (property.isOf(view))
            property.apply(view, p);
    // The loop keeps the returned list alive until it ends, so the references into it stay valid.
    for (const LayoutProperty& property : registeredProperties())
        if (property.isOf(view))
            property.apply(view, p);
}

// ---- Classes ----------------------------------------------------------------

// Built-in classes read the properties their constructors take.
using BuiltIn = std::function<std::shared_ptr<View>(Properties&)>;

// Maps the class names of a file to functions that make an otherwise unconfigured view. A maker
// reads only what its constructor needs, and applyAll sets the rest; a key read here is marked
// used like the others.
const std::map<std::string, BuiltIn, std::less<>>& builtInClasses()
{
    static const std::map<std::string, BuiltIn, std::less<>> classes {
        { "View", [](Properties&) { return std::make_shared<View>(); } },
        { "Label", [](Properties&) { return std::make_shared<Label>(); } },
        { "Button",
            [](Properties& p) {
                // Read here because the constructor takes it. The table has no "buttonType", so
                // without this read checkAllUsed would refuse the key.
                auto type = p.read("buttonType",
                    choice(Names<Button::Type> {
                        { "custom", Button::Type::Custom }, { "system", Button::Type::System } }));
                // The default stands in for a missing type and for a bad one, though a bad one has
                // already failed the build. The frame starts out empty and is set later if the
                // file gives one.
                return std::make_shared<Button>(Rect {}, type.value_or(Button::Type::Custom));
            } },
        { "ImageView", [](Properties&) { return std::make_shared<ImageView>(); } },
        { "ScrollView", [](Properties&) { return std::make_shared<ScrollView>(); } },
        { "TableView",
            [](Properties& p) {
                // The key "style" means something different from class to class: it has these
                // names for a table, others for a cell below, and others again in the property
                // table for an activity indicator.
                auto style = p.read("style",
                    choice(Names<TableView::Style> {
                        { "plain", TableView::Style::Plain }, { "grouped", TableView::Style::Grouped } }));
                return std::make_shared<TableView>(Rect {}, style.value_or(TableView::Style::Plain));
            } },
        { "TableViewCell",
            [](Properties& p) {
                auto style = p.read("style",
                    choice(Names<TableViewCell::Style> { { "default", TableViewCell::Style::Default },
                        { "subtitle", TableViewCell::Style::Subtitle }, { "value1", TableViewCell::Style::Value1 } }));
                // Style and reuse identifier are both needed for construction, so neither is in
                // the property table. Without an identifier the cell gets an empty one.
                return std::make_shared<TableViewCell>(style.value_or(TableViewCell::Style::Default),
                    p.read("reuseIdentifier", kText).value_or(std::string()));
            } },
        { "TextField", [](Properties&) { return std::make_shared<TextField>(); } },
        { "TextView", [](Properties&) { return std::make_shared<TextView>(); } },
        { "Switch", [](Properties&) { return std::make_shared<Switch>(); } },
        { "SegmentedControl", [](Properties&) { return std::make_shared<SegmentedControl>(); } },
        { "PageControl", [](Properties&) { return std::make_shared<PageControl>(); } },
        { "ActivityIndicatorView", [](Properties&) { return std::make_shared<ActivityIndicatorView>(); } },
        { "ProgressView", [](Properties&) { return std::make_shared<ProgressView>(); } },
        { "DatePicker", [](Properties&) { return std::make_shared<DatePicker>(); } },
    };
    return classes;
}

// Builds one view object and its subviews; null on the first error.
std::shared_ptr<View> buildView(const ns::Value& object, Build& build, int depth)
{
    // Also covers entries of "subviews", since each of them comes through here.
    if (!object.is_object()) {
        build.fail(LayoutLoader::Malformed, "a view must be an object");
        return nullptr;
    }
    // The root has depth 0, so a view at depth 64 is still built and one at depth 65 fails. This
    // bounds the recursion however deep the file nests.
    if (depth > 64) {
        build.fail(LayoutLoader::Malformed, "views nest too deep");
        return nullptr;
    }
    const ns::Value* classValue = ns::find(object, "class");
    // Without a class, or with one that is not a text, the object makes a plain View.
    std::string className = classValue && classValue->is_string() ? classValue->get<std::string>() : "View";
    Properties p(object, build, className);
    // The class was looked up without Properties, as its name is needed to make one. This call
    // only marks the key, or checkAllUsed would report it as unknown.
    p.raw("class");

    std::shared_ptr<View> view;
    // The platform's classes are looked up first, so a class registered under one of their names
    // is not reached from a file.
    if (auto builtIn = builtInClasses().find(className); builtIn != builtInClasses().end()) {
        view = builtIn->second(p);
    } else {
        LayoutLoader::Factory factory;
        {
            // The factory is copied under the lock and called after it is released. It may then
            // load a layout or register a class itself, both of which can need this same lock.
            std::lock_guard lock(g_registeredMutex);
            if (auto it = g_registered.find(className); it != g_registered.end())
                factory = it->second.factory;
        }
        // Reached for a name nobody registered, and also for one registered with an empty factory.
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
    // Has to come before the outlet is read: connectActions may take the identifier from an
    // action, and the outlet's name then replaces it.
    applyAll(*view, p);
    if (auto outlet = p.read("outlet", kText)) {
        view->setIdentifier(*outlet);
        // Only noted here. The screen's slot is filled in bind, once the whole tree stands and
        // each name has been checked.
        build.outlets.emplace_back(*outlet, view);
    }
    // Asked for even in views that have none, so the key is always marked. The view's own
    // properties, its frame among them, are set before the first subview is added.
    if (const ns::Value* subviews = p.raw("subviews")) {
        if (!subviews->is_array()) {
            build.fail(LayoutLoader::Malformed, "\"subviews\" of " + className + " must be a list");
            return nullptr;
        }
        // A cell's views go in its content view.
        View& parent = dynamic_cast<TableViewCell*>(view.get()) ? *static_cast<TableViewCell&>(*view).contentView() : *view;
        // Children are built and added in the order of the list.
        for (const auto& child : *subviews) {
            auto subview = buildView(child, build, depth + 1);
            // The child has already put its error in the build, so the whole tree is given up
            // without another message.
            if (!subview)
                return nullptr;
            // The child is complete at this point, with its own subviews in it.
            parent.addSubview(std::move(subview));
        }
    }
    // Errors that did not stop the reading, such as a bad value met in applyAll, end the build
    // here. The check for unknown keys stands last because "outlet" and "subviews" are asked for
    // just above. Like the other null results of this function, this one goes with an error in the
    // build, and loadData relies on that.
    if (!p.checkAllUsed() || build.error)
        return nullptr;
    return view;
}

// Checks every outlet and action against the screen's, then binds them all.
bool bind(Build& build, const LayoutBindings& bindings)
{
    // The outlet names met in the file. It catches repeats in the loop below, and afterwards shows
    // which of the screen's outlets the file lacks.
    std::set<std::string, std::less<>> seen;
    for (auto& [name, view] : build.outlets) {
        const LayoutBindings::Outlet* outlet = bindings.outlet(name);
        if (!outlet)
            return build.fail(LayoutLoader::UnknownOutlet, "outlet \"" + name + "\" is not one the screen has");
        // The insertion reports false for a name that is already there. A slot holds one view, so
        // a second one of the same name would replace the first.
        if (!seen.insert(name).second)
            return build.fail(LayoutLoader::Malformed, "outlet \"" + name + "\" appears twice");
        // The type is tested before anything is stored, because assign casts the view and would
        // leave a null in the slot if the class did not fit.
        if (!outlet->accepts(*view))
            return build.fail(LayoutLoader::OutletType, "outlet \"" + name + "\" cannot hold a view of this class");
    }
    // Checked in this direction too: an outlet that the file leaves out would keep whatever it
    // held, and the screen would notice only on using it.
    for (auto& name : bindings.outletNames())
        if (!seen.contains(name))
            return build.fail(LayoutLoader::MissingOutlet, "the screen's outlet \"" + name + "\" is not in the file");
    // Actions are checked in one direction only, so a screen may offer some that the file does not
    // use.
    for (auto& action : build.actions)
        if (!bindings.action(action.name))
            return build.fail(LayoutLoader::UnknownAction, "action \"" + action.name + "\" is not one the screen has");

    // Up to here the screen's slots are untouched, so a file that fails a check changes none of
    // them. The lookups from here on cannot give null, as each name was found above.
    for (auto& [name, view] : build.outlets)
        bindings.outlet(name)->assign(view);
    // One action can go to several controls or events; each entry adds it once, for its own event.
    for (auto& action : build.actions)
        action.control->addAction(*bindings.action(action.name), action.events);
    return true;
}

}  // namespace

// Gives a JSON object with the key and the encoded value of each readable property that the view's
// type has, whether or not a file ever set it. The class, the subviews, the connections and keys
// that only a constructor takes, such as "buttonType", are not in it.
ns::Value LayoutLoader::propertiesOf(const View& view)
{
    ns::Value properties = ns::Value::object();
    for (const LayoutProperty& property : propertyTable())
        if (property.read && property.isOf(view))
            properties[property.key] = property.read(view);
    // A registered property that reuses a platform key replaces that value, just as it is applied
    // later when loading. Its read function needs no test, since registerClass makes these with
    // property, which fills it in each time.
    for (const LayoutProperty& property : registeredProperties())
        if (property.isOf(view))
            properties[property.key] = property.read(view);
    return properties;
}

// Makes a class and its boolean properties known to layout files. Registering a name again
// replaces both the earlier factory and its properties. Layouts built afterwards see the change;
// views that exist are not touched.
void LayoutLoader::registerClass(std::string name, Factory factory, std::vector<BooleanProperty> properties)
{
    RegisteredClass registered { std::move(factory), {} };
    for (BooleanProperty& given : properties) {
        // Made as a property of View, since the given functions work on a plain view. As such it
        // would fit each view, so its isOf is replaced right after; without that, files could set
        // the key on views of other classes.
        LayoutProperty added = property<View>(std::move(given.key), kBoolean, std::move(given.set), std::move(given.get));
        added.isOf = std::move(given.isOf);
        registered.properties.push_back(std::move(added));
    }
    // Taken only to store the finished entry, after all the properties have been put together.
    std::lock_guard lock(g_registeredMutex);
    g_registered[std::move(name)] = std::move(registered);
}

// Same as the overload below, with the main bundle to look in.
std::shared_ptr<View> LayoutLoader::load(std::string_view name, LayoutBindings* bindings, ns::ErrorOut error)
{
    return load(name, ns::Bundle::main(), bindings, error);
}

std::shared_ptr<View> LayoutLoader::load(std::string_view name, const ns::Bundle& bundle, LayoutBindings* bindings,
    ns::ErrorOut error)
{
    // The name comes without its extension: "settings" is looked for as settings.json in the
    // bundle's layouts directory.
    auto path = bundle.pathForResource(name, "json", "layouts");
    if (!path) {
        ns::setError(error, ns::Error::make(kErrorDomain, NotFound,
                                "layout \"" + std::string(name) + "\" is not in " + (bundle.resourcePath() / "layouts").string()));
        return nullptr;
    }
    return loadFile(*path, bindings, error);
}

// Reads the whole file and leaves the rest to loadData.
std::shared_ptr<View> LayoutLoader::loadFile(const std::filesystem::path& path, LayoutBindings* bindings,
    ns::ErrorOut error)
{
    ns::Error readError;
    auto bytes = ns::Files::read(path, &readError);
    // Each failure to read counts as NotFound, even if the file is there; the message carries the
    // actual reason.
    if (!bytes) {
        ns::setError(error, ns::Error::make(kErrorDomain, NotFound,
                                path.filename().string() + ": cannot be read: " + readError.localizedDescription()));
        return nullptr;
    }
    // Only the last part of the path goes on, so messages from the build name the file without its
    // directories.
    return loadData(*bytes, path.filename().string(), bindings, error);
}

// Where the other ways to load end up. The file name serves only the messages, so text that came
// from no file can be loaded under a name of the caller's choice. A null result means failure,
// with the first error passed to the caller.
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
    // Without bindings the view is returned as built: outlet and action names are not checked, and
    // no control is connected. With them, a failed check gives the view up even though it was
    // built completely.
    if (view && bindings && !bind(build, *bindings))
        view.reset();
    if (!view) {
        // The error is sure to be there, because each way to a null view has gone through fail:
        // the parse failure above, buildView, or bind.
        ns::setError(error, *build.error);
        return nullptr;
    }
    return view;
}

}  // namespace ui
