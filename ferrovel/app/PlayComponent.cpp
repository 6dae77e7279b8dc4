#include "app/PlayComponent.h"
#include "shell/widgets/BlackComponent.h"
#include "media/players/ModeEnlargeView.h"

PlayComponent::PlayComponent()
    : enlargeView (std::make_unique<ModeEnlargeView>())
{
    // The view gets no RequestListener of its own: it reaches the main component through the overlay.
    enlargeView->setPlayComponent (this, [this] { close(); });
    addAndMakeVisible (*enlargeView);
}

PlayComponent::~PlayComponent()
{
    removeChildComponent (enlargeView.get());
}

void PlayComponent::close()
{
    enlargeView->setVisible (false);

    if (requestListener != nullptr)
        requestListener->closePlayComponent();
}

void PlayComponent::paint (Graphics& g)
{
    BlackComponent::paintDimmed (g);
}

void PlayComponent::resized()
{
    const int width = (int) (getWidth() * 0.7);
    const int height = (int) (getHeight() * 0.7);
    enlargeView->setBounds ((getWidth() - width) / 2, (getHeight() - height) / 2, width, height);
}

void PlayComponent::mouseDown (const MouseEvent& event)
{
    // Clicks inside the view go to the view; only the dimmed margin reaches the overlay.
    if (event.eventComponent == this)
        close();
}
