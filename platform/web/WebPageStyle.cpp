#include "platform/web/WebPageStyle.h"

#include "platform/web/MarkupSpace.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ui {

namespace {

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isMarkupSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isMarkupSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Saturating arithmetic: a hostile selector's estimate may pass any int.
constexpr std::int64_t kHuge = std::int64_t(1) << 60;
std::int64_t add(std::int64_t a, std::int64_t b) { return std::min(kHuge, a + b); }
std::int64_t multiply(std::int64_t a, std::int64_t b)
{
    if (a == 0 || b == 0)
        return 0;
    return a > kHuge / b ? kHuge : a * b;
}

// The comments taken out, as the engine takes them out: from "/*" to the
// next "*/", quotes or not; one that never ends runs to the end.
std::string withoutComments(std::string_view css)
{
    std::string out;
    out.reserve(css.size());
    std::size_t i = 0;
    while (i < css.size()) {
        std::size_t start = css.find("/*", i);
        if (start == std::string_view::npos) {
            out.append(css.substr(i));
            break;
        }
        out.append(css.substr(i, start - i));
        std::size_t end = css.find("*/", start + 2);
        i = end == std::string_view::npos ? css.size() : end + 2;
    }
    return out;
}

// The end of a block that opens at `open` ('{'), braces counted; npos when
// it never closes.
std::size_t closingBrace(std::string_view css, std::size_t open)
{
    int depth = 0;
    for (std::size_t i = open; i < css.size(); ++i) {
        if (css[i] == '{')
            ++depth;
        else if (css[i] == '}' && --depth == 0)
            return i;
    }
    return std::string_view::npos;
}

int declarationCount(std::string_view declarations)
{
    return 1 + int(std::count(declarations.begin(), declarations.end(), ';'));
}

// The declarations without those longer than kMaxDeclaration, split at
// every ';' (quoted or not: a piece of ours then never holds more than one
// of the engine's, however it reads quotes and parentheses).
std::string withoutLongDeclarations(std::string_view declarations)
{
    std::string out;
    out.reserve(declarations.size());
    std::size_t from = 0;
    while (from <= declarations.size()) {
        std::size_t end = declarations.find(';', from);
        end = end == std::string_view::npos ? declarations.size() : end;
        if (end - from <= StyleBound::kMaxDeclaration) {
            if (from > 0)
                out += ';';
            out.append(declarations.substr(from, end - from));
        }
        from = end + 1;
    }
    return out;
}

bool isStructural(std::string_view pseudo)
{
    // :first-child, :nth-last-of-type(...) and the like walk the siblings.
    return pseudo.find("child") != std::string_view::npos || pseudo.find("of-type") != std::string_view::npos;
}

}  // namespace

void PageShape::count(const std::string& tag, std::string_view attributes, std::int64_t times)
{
    elements += times;
    names[tag] += times;
    // name=value pairs, the value quoted or not; a name alone has none.
    std::size_t i = 0;
    while (i < attributes.size()) {
        while (i < attributes.size() && (isMarkupSpace(attributes[i]) || attributes[i] == '/'))
            ++i;
        std::size_t start = i;
        while (i < attributes.size() && !isMarkupSpace(attributes[i]) && attributes[i] != '/' && attributes[i] != '='
            && attributes[i] != '>')
            ++i;
        std::string name(attributes.substr(start, i - start));
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        while (i < attributes.size() && isMarkupSpace(attributes[i]))
            ++i;
        if (i >= attributes.size() || attributes[i] != '=') {
            if (start == i)
                ++i;
            continue;
        }
        ++i;
        while (i < attributes.size() && isMarkupSpace(attributes[i]))
            ++i;
        std::string_view value;
        if (i < attributes.size() && (attributes[i] == '"' || attributes[i] == '\'')) {
            std::size_t end = attributes.find(attributes[i], i + 1);
            end = end == std::string_view::npos ? attributes.size() : end;
            value = attributes.substr(i + 1, end - i - 1);
            i = end + 1;
        } else {
            std::size_t end = i;
            while (end < attributes.size() && !isMarkupSpace(attributes[end]) && attributes[end] != '>')
                ++end;
            value = attributes.substr(i, end - i);
            i = end;
        }
        if (name != "class" && name != "id")
            continue;
        if (name == "class") {
            std::int64_t own = 0;
            for (std::size_t k = 0; k < value.size(); ++k)
                own += !isMarkupSpace(value[k]) && (k == 0 || isMarkupSpace(value[k - 1]));
            classes += own * times;
            mostClasses = std::max(mostClasses, own);
        }
        if (value.find('&') != std::string_view::npos) {
            unreadNames += times;
            continue;
        }
        const char prefix = name == "class" ? '.' : '#';
        for (std::size_t k = 0; k < value.size();) {
            while (k < value.size() && isMarkupSpace(value[k]))
                ++k;
            std::size_t end = k;
            while (end < value.size() && !isMarkupSpace(value[end]))
                ++end;
            if (end > k) {
                std::string key(1, prefix);
                for (char c : value.substr(k, end - k))
                    key += char(std::tolower(static_cast<unsigned char>(c)));
                names[key] += times;
            }
            k = end;
        }
    }
}

std::int64_t StyleBound::selectorCost(std::string_view selector, int declarations, std::int64_t bytes) const
{
    selector = trimmed(selector);
    if (selector.empty() || selector.size() > 1024)
        return -1;
    // What the engine might split or read otherwise than we do.
    if (selector.find_first_of(",{}<\\") != std::string_view::npos)
        return -1;
    // Read left to right into compounds and the combinators between them.
    // Brackets and parentheses do not hide a combinator from the count
    // (the engine's reading of them is not ours to rely on); quotes do.
    struct Compound {
        std::vector<std::string> names;  // its tag, classes and ids
        int structural { 0 };            // pseudo-classes that walk the siblings
        int parts { 0 };
        bool byClass { false };          // compared with each class of an element
    };
    std::vector<Compound> compounds;
    std::vector<char> combinators;  // before each compound but the first
    std::vector<int> notOpenedAt;   // the parenthesis depth each open :not( began at
    std::int64_t notLength = 0;     // what :not( parses again at every element tried
    int parens = 0;
    char pending = 0;
    bool inCompound = false;
    for (std::size_t i = 0; i < selector.size(); ++i) {
        char c = selector[i];
        if (c == '"' || c == '\'') {
            std::size_t end = selector.find(c, i + 1);
            if (end == std::string_view::npos)
                return -1;
            i = end;
            continue;
        }
        if (isMarkupSpace(c) || c == '>' || c == '+' || c == '~') {
            if (inCompound || pending) {
                if (!isMarkupSpace(c))
                    pending = c;
                else if (!pending)
                    pending = ' ';
            }
            inCompound = false;
            continue;
        }
        if (!inCompound) {
            if (!compounds.empty())
                combinators.push_back(pending ? pending : ' ');
            if (int(combinators.size()) > kMaxCombinators)
                return -1;
            compounds.emplace_back();
            pending = 0;
            inCompound = true;
        }
        Compound& compound = compounds.back();
        if (c == '(') {
            ++parens;
            continue;
        }
        if (c == ')') {
            if (!notOpenedAt.empty() && notOpenedAt.back() == parens)
                notOpenedAt.pop_back();
            parens = std::max(0, parens - 1);
            continue;
        }
        const bool first = compound.parts == 0;
        if (!(c == '.' || c == '#' || c == '[' || c == ':' || (first && (c == '*' || std::isalpha(static_cast<unsigned char>(c))))))
            continue;
        if (c == ':' && i + 1 < selector.size() && selector[i + 1] == ':')
            ++i;
        if (++compound.parts > kMaxCompoundParts)
            return -1;
        compound.byClass |= c == '.' || c == '[';
        if (parens == 0 && (c == '.' || c == '#' || (first && std::isalpha(static_cast<unsigned char>(c))))) {
            std::string name(c == '.' || c == '#' ? 1 : 0, c);
            for (std::size_t k = i + name.size(); k < selector.size()
                 && (std::isalnum(static_cast<unsigned char>(selector[k])) || selector[k] == '-' || selector[k] == '_'
                     || static_cast<unsigned char>(selector[k]) >= 0x80);
                 ++k)
                name += char(std::tolower(static_cast<unsigned char>(selector[k])));
            compound.names.push_back(std::move(name));
        }
        if (c == ':') {
            std::size_t end = i + 1;
            while (end < selector.size()
                && (std::isalnum(static_cast<unsigned char>(selector[end])) || selector[end] == '-'))
                ++end;
            std::string pseudo(selector.substr(i + 1, end - i - 1));
            std::transform(
                pseudo.begin(), pseudo.end(), pseudo.begin(), [](unsigned char x) { return char(std::tolower(x)); });
            if (isStructural(pseudo)) {
                ++compound.structural;
                // Its "an+b" argument: no combinator in it.
                if (end < selector.size() && selector[end] == '(') {
                    std::size_t close = selector.find(')', end);
                    if (close != std::string_view::npos
                        && selector.substr(end + 1, close - end - 1).find_first_not_of("0123456789nN+- \toddevn")
                            == std::string_view::npos)
                        i = close;
                }
            }
            if (pseudo == "not") {
                notOpenedAt.push_back(parens + 1);
                if (notOpenedAt.size() > 1)
                    return -1;
                notLength = add(notLength, std::int64_t(selector.size()));
            }
        }
    }
    if (compounds.empty())
        return -1;

    // How many elements a compound may match: as few as the rarest name
    // it gives (a class or id the bound could not read counts for all).
    const std::int64_t elements = std::max<std::int64_t>(1, m_shape.elements);
    auto matching = [&](const Compound& compound) {
        std::int64_t count = elements;
        for (const std::string& name : compound.names) {
            auto found = m_shape.names.find(name);
            std::int64_t n = found == m_shape.names.end() ? 0 : found->second;
            if (name[0] == '.' || name[0] == '#')
                n += m_shape.unreadNames;
            count = std::min(count, n);
        }
        return count;
    };
    // Walked right to left from each element that matches the last
    // compound, as the engine walks it: `ways` partial matches are alive,
    // each tried on up to `depth` ancestors for a descendant combinator
    // (and on up to as many as match the compound there, each going on),
    // up to `siblings` earlier siblings for "~"; "+" and a structural
    // pseudo-class walk the siblings to find the element's place (a cheap
    // step each, about a quarter of a compound's try on average).
    const std::int64_t depth = std::max<std::int64_t>(1, m_shape.depth);
    const std::int64_t siblings = std::max<std::int64_t>(1, m_shape.siblings);
    // A class or attribute compound is compared with each class of the
    // element tried: an ancestor or sibling may be the one with the most.
    auto tried = [&](const Compound& compound) {
        return compound.byClass ? 1 + m_shape.mostClasses / kClassesPerStep : 1;
    };
    std::int64_t ways = 1;
    std::int64_t perElement = add(1, notLength);
    perElement = add(perElement, multiply(compounds.back().structural, siblings / 4));
    for (std::size_t k = compounds.size() - 1; k > 0; --k) {
        const Compound& left = compounds[k - 1];
        switch (combinators[k - 1]) {
        case '>': perElement = add(perElement, multiply(ways, tried(left))); break;
        case '+': perElement = add(perElement, add(multiply(ways, siblings / 4), multiply(ways, tried(left)))); break;
        case '~':
            perElement = add(perElement, multiply(multiply(ways, siblings), tried(left)));
            ways = multiply(ways, std::max<std::int64_t>(1, std::min(siblings, matching(left))));
            break;
        default:
            perElement = add(perElement, multiply(multiply(ways, depth), tried(left)));
            ways = multiply(ways, std::max<std::int64_t>(1, std::min(depth, matching(left))));
            break;
        }
        perElement = add(perElement, multiply(ways, add(notLength, multiply(left.structural, siblings / 4))));
    }
    // Every element tries the last compound; each that may match it walks
    // the rest and may take the declarations.
    std::int64_t matched =
        add(add(kMatchCost, multiply(kDeclarationCost, declarations)), bytes / kDeclarationBytesPerStep);
    // Every element tries the last compound, class by class for a class one.
    const std::int64_t tries = compounds.back().byClass ? add(elements, m_shape.classes / kClassesPerStep) : elements;
    std::int64_t cost = add(tries, multiply(matching(compounds.back()), add(perElement, matched)));
    return cost > kMaxSelectorCost ? -1 : cost;
}

std::string StyleBound::sheet(std::string_view css) { return rules(withoutComments(css), 0); }

std::string StyleBound::rules(std::string_view css, int level)
{
    std::string out;
    std::size_t i = 0;
    while (i < css.size()) {
        while (i < css.size() && (isMarkupSpace(css[i]) || css[i] == ';' || css[i] == '}'))
            ++i;
        if (i >= css.size())
            break;
        if (css[i] == '@') {
            // An at-rule ends at its ';' or with its block.
            std::size_t stop = css.find_first_of("{;", i);
            if (stop == std::string_view::npos)
                break;
            if (css[stop] == ';') {
                i = stop + 1;
                continue;
            }
            std::size_t end = closingBrace(css, stop);
            std::string_view name = css.substr(i, stop - i);
            std::string_view inside = css.substr(stop + 1, (end == std::string_view::npos ? css.size() : end) - stop - 1);
            if (level == 0 && name.substr(0, 6) == "@media" && name.find_first_of("<\\") == std::string_view::npos) {
                std::string held = rules(inside, level + 1);
                if (!held.empty()) {
                    out.append(trimmed(name));
                    out += '{';
                    out += held;
                    out += '}';
                }
            } else {
                ++m_leftOut;
            }
            i = end == std::string_view::npos ? css.size() : end + 1;
            continue;
        }
        // selectors{declarations}: as the engine reads them, to the first '}'.
        std::size_t open = css.find('{', i);
        std::size_t close = css.find('}', i);
        if (open == std::string_view::npos || close == std::string_view::npos)
            break;
        if (close < open) {
            // The engine would read this rule through the next '}' alike.
            i = close + 1;
            ++m_leftOut;
            continue;
        }
        std::string_view selectors = css.substr(i, open - i);
        std::string_view declarations = css.substr(open + 1, close - open - 1);
        i = close + 1;
        if (declarations.find_first_of("{<") != std::string_view::npos) {
            ++m_leftOut;
            continue;
        }
        std::string shortened = withoutLongDeclarations(declarations);
        declarations = shortened;
        const int count = declarationCount(declarations);
        std::string kept;
        std::size_t from = 0;
        while (from <= selectors.size()) {
            std::size_t comma = selectors.find(',', from);
            std::string_view one = selectors.substr(from, comma == std::string_view::npos ? comma : comma - from);
            from = comma == std::string_view::npos ? selectors.size() + 1 : comma + 1;
            // A comma inside brackets, parentheses or quotes may split
            // otherwise in the engine: the whole rule goes.
            std::int64_t cost = -1;
            if (std::count(one.begin(), one.end(), '(') == std::count(one.begin(), one.end(), ')')
                && std::count(one.begin(), one.end(), '[') == std::count(one.begin(), one.end(), ']')
                && std::count(one.begin(), one.end(), '"') % 2 == 0 && std::count(one.begin(), one.end(), '\'') % 2 == 0)
                cost = selectorCost(one, count, std::int64_t(declarations.size()));
            if (cost < 0 || m_spent || m_used + cost > kStyleBudget) {
                // Past the budget every further rule is left out too.
                if (cost >= 0)
                    m_spent = true;
                ++m_leftOut;
                continue;
            }
            m_used += cost;
            ++m_kept;
            if (!kept.empty())
                kept += ',';
            kept.append(trimmed(one));
        }
        if (kept.empty())
            continue;
        out += kept;
        out += '{';
        out.append(declarations);
        out += '}';
    }
    return out;
}

}  // namespace ui
