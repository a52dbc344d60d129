/*
 * Shows the share platforms as a grid of icons that slides up over a dimming mask, and reports the
 * platform picked. The constructor makes one button and one hidden label per usable platform.
 * showInView then puts the sheet inside a mask and starts the slide. Layout runs separately:
 * layoutSubviews asks gridFor for the measurements, and layoutIcons finds each button and label
 * again by its tag, which is the platform type plus an offset. Each way of closing ends in
 * dismiss, which needs the mask as the sheet's parent and uses m_dismissing to run only once per
 * showing.
 */
#include "social/CVSocialIconActionSheet.h"

#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TapGestureRecognizer.h"
#include "social/CVSShareScreenHost.h"
#include "social/CVUtils.h"

#include <cmath>

namespace {

// Tested before a column is added, so the final cells can be narrower than this: on a 320 point
// screen 80 passes and the next width is 64.
constexpr double kMinimumCellWidth = 70;
constexpr double kIconSize = 80;

// The cast to double matters, since whole-number division would round down before ceil sees it: 9
// icons in 4 columns give 2.25, so 3 rows and 240 points.
double rowsHeight(std::size_t count, int columns)
{
    return std::ceil(double(count) / columns) * CVSocialIconActionSheet::kRowHeight;
}

// Every orientation other than the two portrait ones counts as landscape.
bool portraitStatusBar()
{
    auto orientation = ui::Application::shared().statusBarOrientation();
    return orientation == ui::InterfaceOrientation::Portrait
        || orientation == ui::InterfaceOrientation::PortraitUpsideDown;
}

}  // namespace

CVSocialIconActionSheet::Grid CVSocialIconActionSheet::gridFor(
    std::size_t count, ui::Size screen, double statusBarHeight, bool portrait)
{
    // The limit leaves room for four rows above the base in portrait (320 / 80) and three in
    // landscape (240 / 80).
    const double base = statusBarHeight + 90;
    const double limit = base + (portrait ? 320 : 240);
    Grid grid;
    grid.cellWidth = screen.width / grid.columns;
    double needed = base + rowsHeight(count, grid.columns);
    // With 20 icons on a 320 x 480 screen and a 20 point status bar, base is 110 and limit 430.
    // Four columns need 110 + 400 = 510, which is too tall; five need 110 + 320 = 430, which fits,
    // so the grid has 4 rows. With 24 icons five columns still need 510, but the cells are now 64
    // wide and the loop stops there, above the limit.
    while ((needed > screen.height || needed > limit) && grid.cellWidth >= kMinimumCellWidth) {
        ++grid.columns;
        grid.cellWidth = screen.width / grid.columns;
        needed = base + rowsHeight(count, grid.columns);
    }
    grid.rows = int(std::ceil(double(count) / grid.columns));
    grid.height = needed - base;
    return grid;
}

CVSocialIconActionSheet::CVSocialIconActionSheet(
    std::shared_ptr<CVSShareScreenHost> host, const std::vector<std::string>& items, Handler handler)
    : ui::KeyOverlay({ 0, 0, 200, 200 })
    , m_host(std::move(host))
    , m_actionSheetHandler(std::move(handler))
{
    setBackgroundColor(ui::Color::clear());
    // Must come before the button loop: it filters by the host's table, so the loop can use each
    // row without a null test.
    setSnsNames(items);
    m_backgroundImageView = std::make_shared<ui::ImageView>();
    if (m_host->socialTheme() != 0)
        m_backgroundImageView->setBackgroundColor(ui::Color::white());
    else
        m_backgroundImageView->setImage(
            ui::Image::named("CVSocialSDKResourcesNew.bundle/Buttons/CVS_actionsheet_panel"));
    m_backgroundImageView->setUserInteractionEnabled(true);
    m_actionSheetBackground = std::make_shared<ui::ScrollView>();
    m_actionSheetBackground->setPagingEnabled(true);
    m_actionSheetBackground->addSubview(m_backgroundImageView);
    addSubview(m_actionSheetBackground);
    for (const std::string& name : m_snsNames) {
        auto row = m_host->platform(name);
        auto button = std::make_shared<ui::Button>();
        button->setImage(ui::Image::named(row->bigImageName));
        // Type 11 gives button tag 111 and label tag 211. layoutIcons and actionToSnsButton rely
        // on the same offsets.
        button->setTag(row->shareToType + kButtonTagOffset);
        button->addAction([this](ui::Control& sender) { actionToSnsButton(sender.tag()); }, ui::Control::TouchUpInside);
        m_actionSheetBackground->addSubview(button);
        auto label = std::make_shared<ui::Label>(ui::Rect { 0, 0, 70, 20 });
        label->setBackgroundColor(ui::Color::clear());
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setFont(cg::Font::systemFont(11));
        label->setTag(row->shareToType + kLabelTagOffset);
        // Stays hidden until layoutIcons has given it a place in the grid.
        label->setHidden(true);
        label->setText(row->displayName);
        m_actionSheetBackground->addSubview(label);
    }
}

void CVSocialIconActionSheet::setSnsNames(std::vector<std::string> names)
{
    // The position in this list decides the cell, and layoutIcons uses the platform rows
    // unchecked, so names without a row must not get in.
    std::vector<std::string> kept;
    for (const std::string& name : names) {
        if (auto row = m_host->platform(name); row && !row->isHidden)
            kept.push_back(name);
    }
    m_snsNames = std::move(kept);
    setNeedsLayout();
}

void CVSocialIconActionSheet::showInView(std::shared_ptr<ui::View> holder)
{
    if (!holder) {
        CVUtils::outLog("you must pass the controller !!");
        return;
    }
    // Cleared here so that a sheet closed earlier can be shown and closed again.
    m_dismissing = false;
    ui::View& view = *holder;
    ui::Rect screen = ui::Screen::main().bounds();
    // Starts one full screen height below the place it slides to.
    setCenter({ screen.width() * 0.5, screen.height() * 1.5 });
    auto mask = std::make_shared<ui::View>(ui::Rect { 0, 0, view.bounds().width(), view.bounds().height() });
    mask->setBackgroundColor(ui::Color(0, 0, 0, 0));
    mask->setTag(kMaskTag);
    // The sheet must already be owned by a shared_ptr, or shared_from_this throws.
    mask->addSubview(std::static_pointer_cast<ui::View>(shared_from_this()));
    std::weak_ptr<ui::View> weakSheet = std::static_pointer_cast<ui::View>(shared_from_this());
    // The whole panel counts as icon area, gaps included. An empty sheet has no height, so any tap
    // closes it. The weak reference keeps the recognizer from prolonging the sheet's life.
    mask->addGestureRecognizer(ui::TapGestureRecognizer::make([weakSheet](ui::GestureRecognizer& tap) {
        auto sheet = std::static_pointer_cast<CVSocialIconActionSheet>(weakSheet.lock());
        if (!sheet || tap.state() != ui::GestureRecognizer::State::Ended)
            return;
        // A tap on an icon is the icon's; only the space around them closes.
        if (sheet->bounds().contains(tap.locationInView(sheet.get())) && sheet->bounds().height() > 0)
            return;
        sheet->dismiss();
    }));
    view.addSubview(mask);
    ui::View::animate(0.3, [&] {
        mask->setBackgroundColor(ui::Color(0, 0, 0, 0.5));
        setCenter({ screen.width() * 0.5, screen.height() * 0.5 });
    });
    setNeedsLayout();
    mask->setNeedsLayout();
}

void CVSocialIconActionSheet::dismiss()
{
    // Without the tagged mask as parent the sheet is not showing, and there is nothing to close.
    ui::View* mask = superview();
    if (!mask || mask->tag() != kMaskTag || m_dismissing)
        return;
    m_dismissing = true;
    ui::Rect screen = ui::Screen::main().bounds();
    double width = screen.width(), height = screen.height();
    if (!portraitStatusBar())
        std::swap(width, height);
    // The completion holds the sheet strongly, because removing the mask may drop the last other
    // reference before dismissCompletion is called.
    std::weak_ptr<ui::View> weakMask = std::static_pointer_cast<ui::View>(mask->shared_from_this());
    auto self = std::static_pointer_cast<CVSocialIconActionSheet>(shared_from_this());
    ui::View::animate(
        0.3,
        [&] {
            mask->setBackgroundColor(ui::Color(0, 0, 0, 0));
            // Puts the top edge exactly at the bottom of the screen: height 480 and a 240 point
            // sheet give a centre at 600.
            setCenter({ width * 0.5, height + bounds().height() * 0.5 });
        },
        [weakMask, self](bool) {
            if (auto mask = weakMask.lock())
                mask->removeFromSuperview();
            if (self->dismissCompletion)
                self->dismissCompletion();
        });
}

bool CVSocialIconActionSheet::cancelByKey()
{
    // The answer is true even when dismiss finds nothing to do.
    dismiss();
    return true;
}

void CVSocialIconActionSheet::actionToSnsButton(int tag)
{
    std::string name = m_host->platformNameOfType(tag - kButtonTagOffset);
    // Keeps the sheet alive through the handler, which may release its owner's reference;
    // setHidden is still to come.
    auto keep = shared_from_this();
    dismiss();
    if (m_actionSheetHandler)
        m_actionSheetHandler(name);
    // The server platforms may bring up a login or edit screen at once.
    if (tag >= 110 && tag <= 114)
        setHidden(true);
}

void CVSocialIconActionSheet::layoutSubviews()
{
    ui::Rect screen = ui::Screen::main().bounds();
    ui::View* mask = superview();
    // The mask takes its parent's size first, since the sheet's place is counted from the mask's
    // bottom edge below.
    if (mask && mask->superview())
        mask->setFrame(mask->superview()->bounds());
    const double statusBar = ui::Application::shared().isStatusBarHidden() ? 0 : ui::Screen::kStatusBarHeight;
    Grid grid = gridFor(m_snsNames.size(), screen.size, statusBar, portraitStatusBar());
    const double width = screen.width();
    const double maskHeight = mask ? mask->bounds().height() : screen.height();
    setFrame({ 0, maskHeight - grid.height, width, grid.height });
    m_backgroundImageView->setFrame({ 0, 0, width, grid.height });
    m_actionSheetBackground->setFrame({ 0, 0, width, screen.height() });
    m_actionSheetBackground->setContentSize({ width, grid.height });
    m_host->runGridViewConfig(*m_backgroundImageView);
    layoutIcons(grid);
}

void CVSocialIconActionSheet::layoutIcons(const Grid& grid)
{
    // The number and place of the lines depend on the grid, so each layout draws them anew.
    for (auto& line : m_gridLines)
        line->removeFromSuperview();
    m_gridLines.clear();
    const ui::Color lineColour(248 / 255.0, 248 / 255.0, 248 / 255.0);
    auto addLine = [&](ui::Rect frame) {
        auto line = std::make_shared<ui::View>(frame);
        line->setBackgroundColor(lineColour);
        line->setUserInteractionEnabled(false);
        // Index 1 lies just above the panel picture and below the icons.
        m_actionSheetBackground->insertSubview(line, 1);
        m_gridLines.push_back(line);
    };
    for (std::size_t i = 0; i < m_snsNames.size(); ++i) {
        auto row = m_host->platform(m_snsNames[i]);
        const int column = int(i) % grid.columns;
        const int line = int(i) / grid.columns;
        // Centres the icon in its cell. In a 64 point cell the offset is -8, so neighbouring icons
        // overlap.
        const double x = (grid.cellWidth - kIconSize) * 0.5 + grid.cellWidth * column;
        if (auto button = m_actionSheetBackground->viewWithTag(row->shareToType + kButtonTagOffset))
            button->setFrame({ x, line * kRowHeight - 8, kIconSize, kIconSize });
        if (auto label = std::dynamic_pointer_cast<ui::Label>(
                m_actionSheetBackground->viewWithTag(row->shareToType + kLabelTagOffset))) {
            label->setText(row->displayName);
            label->setHidden(false);
            label->setTextColor(ui::Color::darkGray());
            // The 5 points centre a 70 point label under an 80 point icon.
            label->setFrame({ x + 5, line * kRowHeight + 47, label->frame().width(), label->frame().height() });
        }
        // Each icon brings its own bottom and right line, so the empty cells of a last row stay
        // without lines.
        addLine({ grid.cellWidth * column, (line + 1) * kRowHeight + 1, grid.cellWidth, 1 });
        addLine({ grid.cellWidth * (column + 1), line * kRowHeight + 1, 1, kRowHeight });
    }
}
