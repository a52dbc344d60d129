/*
 * Ties an image view to one URL at a time. setImageURL drops the old registrations and shows
 * either the cached image or the placeholder; in the second case the loader's notifications
 * complete the work later. m_imageURL is what those notifications are compared with, so the
 * outcome of an earlier URL does not replace the picture. setIsGif has to come before setImageURL,
 * which reads the flag to decide whether to load.
 */
#include "social/CVImageView.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "social/CVImageLoader.h"

CVImageView::CVImageView(ui::Image placeholderImage, CVImageViewDelegate* delegate)
    : ui::ImageView(placeholderImage)
    , m_placeholderImage(std::move(placeholderImage))
    , m_delegate(delegate)
{
    setHidden(true);
}

CVImageView::~CVImageView()
{
    CVImageLoader::sharedImageLoader().removeObserver(static_cast<const CVImageLoaderObserver*>(this));
}

void CVImageView::setImageURL(std::optional<net::URL> url)
{
    ns::requireMainThread();
    CVImageLoader& loader = CVImageLoader::sharedImageLoader();
    // Registrations are kept by the address of the observer base, which can differ from that of
    // the view, as it has two bases.
    const CVImageLoaderObserver* self = this;
    if (m_imageURL) {
        loader.removeObserver(self, *m_imageURL);
        m_imageURL.reset();
    }
    if (!url) {
        setImage(m_placeholderImage);
        return;
    }
    m_imageURL = std::move(url);
    loader.removeObserver(self);
    // In GIF mode the URL is only recorded: no picture is set and no download is asked for.
    if (m_isGif)
        return;
    // shared_from_this() needs a view already owned by a shared_ptr, so this method cannot be
    // called from a constructor.
    auto observer = std::dynamic_pointer_cast<CVImageLoaderObserver>(shared_from_this());
    // On a miss this call has already registered the view and requested the download, which leaves
    // only the placeholder to set.
    if (auto cached = loader.imageForURL(m_imageURL, observer, true)) {
        setImage(ui::Image(*cached));
        setHidden(false);
        m_isCacheImage = true;
        if (m_delegate)
            m_delegate->imageViewLoadedImage(*this);
    } else {
        m_isCacheImage = false;
        setImage(m_placeholderImage);
    }
}

void CVImageView::cancelImageLoad()
{
    ns::requireMainThread();
    if (!m_imageURL)
        return;
    CVImageLoader& loader = CVImageLoader::sharedImageLoader();
    // Downloads are shared by URL, so this ends the one that other observers of the URL may be
    // waiting for. m_imageURL stays set.
    loader.cancelLoadForURL(*m_imageURL);
    loader.removeObserver(static_cast<const CVImageLoaderObserver*>(this), *m_imageURL);
}

void CVImageView::setCacheSecondes(double seconds)
{
    if (seconds <= 0) {
        ns::log(ns::format("[%f] is error", seconds));
        return;
    }
    // The setting belongs to the shared loader and so applies to all views, not just this one.
    CVImageLoader::sharedImageLoader().setCache_seconds(seconds);
}

bool CVImageView::isForCurrentURL(const ns::Notification& notification) const
{
    return m_imageURL && notification.userInfo.is_object()
        && notification.userInfo.value("imageURL", std::string()) == m_imageURL->absoluteString();
}

void CVImageView::imageLoaderDidLoad(const ns::Notification& notification)
{
    setHidden(false);
    if (!isForCurrentURL(notification))
        return;
    m_status = Loaded;
    // The pointer form of any_cast gives null for a payload of another type instead of throwing.
    const auto* outcome = std::any_cast<CVImageLoader::Outcome>(&notification.payload);
    if (!m_isGif && outcome && outcome->image)
        setImage(ui::Image(*outcome->image));
    setNeedsDisplay();
    if (m_delegate)
        m_delegate->imageViewLoadedImage(*this);
}

void CVImageView::imageLoaderDidFailToLoad(const ns::Notification& notification)
{
    m_status = Failed;
    if (!isForCurrentURL(notification) || !m_delegate)
        return;
    const auto* outcome = std::any_cast<CVImageLoader::Outcome>(&notification.payload);
    // The delegate gets a default error when the payload carries none.
    m_delegate->imageViewFailedToLoadImage(*this, outcome && outcome->error ? *outcome->error : ns::Error());
}
