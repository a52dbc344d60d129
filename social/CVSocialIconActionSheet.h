#pragma once
// The share icon sheet: a panel that slides up over a dimmed screen with
// one icon and name per platform in a grid. A tap on an icon closes the
// sheet and hands the platform's name to its creator; a tap outside the
// icons closes it. There is no cancel button: Escape closes it as that tap
// does, and while it shows no key reaches what lies beneath (a KeyOverlay).
// Main thread only.

#include "platform/uikit/KeyOverlay.h"
#include "social/CVSViewControllerFactory.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CVSShareScreenHost;

namespace ui {
class ImageView;
class ScrollView;
}  // namespace ui

class CVSocialIconActionSheet : public ui::KeyOverlay, public CVSocialIconSheet {
public:
    static constexpr int kMaskTag = 100;
    static constexpr int kSheetTag = 1013;
    static constexpr int kButtonTagOffset = 100;
    static constexpr int kLabelTagOffset = 200;
    static constexpr double kRowHeight = 80;

    // The grid of `count` icons on a screen: columns from 4 up until it
    // fits under the limit or the cells get narrower than 70 points.
    struct Grid {
        int columns { 4 };
        int rows { 0 };
        double cellWidth { 0 };
        double height { 0 };
    };
    static Grid gridFor(std::size_t count, ui::Size screen, double statusBarHeight, bool portrait);

    using Handler = std::function<void(const std::string& platformName)>;

    CVSocialIconActionSheet(
        std::shared_ptr<CVSShareScreenHost> host, const std::vector<std::string>& items, Handler handler);

    // Keeps, in order, the names the platform table knows and does not
    // hide. Names that were not among the items get no icon.
    void setSnsNames(std::vector<std::string> names) override;
    const std::vector<std::string>& snsNames() const { return m_snsNames; }

    std::function<void()> dismissCompletion;

    // Dims the view (a mask tagged 100 holding the sheet) and slides the
    // sheet up from below the screen; without a view it has nowhere to show.
    void showInView(std::shared_ptr<ui::View> view) override;
    // Slides the sheet out; then the mask goes and dismissCompletion runs,
    // once however often it is asked meanwhile.
    void dismiss();
    // The tap on the icon with this tag.
    void actionToSnsButton(int tag);

    // Places the sheet at the bottom of the mask and the icons in the grid.
    void layoutSubviews() override;

    bool cancelByKey() override;
    bool pressDefaultByKey() override { return false; }

private:
    void layoutIcons(const Grid& grid);

    std::shared_ptr<CVSShareScreenHost> m_host;
    Handler m_actionSheetHandler;
    std::vector<std::string> m_snsNames;
    std::shared_ptr<ui::ScrollView> m_actionSheetBackground;
    std::shared_ptr<ui::ImageView> m_backgroundImageView;
    std::vector<std::shared_ptr<ui::View>> m_gridLines;
    bool m_dismissing { false };
};
