#pragma once
// An image view that shows a placeholder, then the image of a URL: from the
// cache at once, or from the shared image loader when it arrives (the view
// stays hidden until then). Main thread only.

#include "platform/foundation/Error.h"
#include "platform/net/URL.h"
#include "platform/uikit/ImageView.h"
#include "social/CVImageLoaderObserver.h"

#include <atomic>
#include <optional>

class CVImageView;

class CVImageViewDelegate {
public:
    virtual ~CVImageViewDelegate() = default;
    virtual void imageViewLoadedImage(CVImageView&) { }
    virtual void imageViewFailedToLoadImage(CVImageView&, const ns::Error&) { }
};

class CVImageView : public ui::ImageView, public CVImageLoaderObserver {
public:
    enum Status : int { NotLoaded = 0, Loaded = 1, Failed = 2 };

    explicit CVImageView(ui::Image placeholderImage, CVImageViewDelegate* delegate = nullptr);
    ~CVImageView() override;

    const std::optional<net::URL>& imageURL() const { return m_imageURL; }
    void setImageURL(std::optional<net::URL> url);
    void cancelImageLoad();
    // How long the loader keeps images; not positive: logged and ignored.
    void setCacheSecondes(double seconds);

    const ui::Image& placeholderImage() const { return m_placeholderImage; }
    CVImageViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(CVImageViewDelegate* delegate) { m_delegate = delegate; }
    Status status() const { return m_status; }
    bool isGif() const { return m_isGif; }
    void setIsGif(bool isGif) { m_isGif = isGif; }
    // The image shown came from the cache.
    bool isCacheImage() const { return m_isCacheImage; }

    void imageLoaderDidLoad(const ns::Notification& notification) override;
    void imageLoaderDidFailToLoad(const ns::Notification& notification) override;

private:
    bool isForCurrentURL(const ns::Notification& notification) const;

    std::optional<net::URL> m_imageURL;
    ui::Image m_placeholderImage;
    CVImageViewDelegate* m_delegate;
    std::atomic<Status> m_status { NotLoaded };
    std::atomic<bool> m_isGif { false };
    bool m_isCacheImage { false };
};
