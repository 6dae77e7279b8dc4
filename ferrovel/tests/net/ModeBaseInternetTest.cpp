#include "support/LoopbackHttpServer.h"
#include "support/TestEnvironment.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/modes/ModeBase.h"
#include "upload/YouTubeService.h"
#include "upload/YouTubeUploader.h"

#include <gtest/gtest.h>

using FerrovelTest::LoopbackHttpServer;

namespace
{
/** The connection check against a category document served on loopback, or against a closed port. */
class ModeBaseInternet : public ::testing::Test
{
protected:
    void SetUp() override
    {
        YouTubeUploader::deleteInstance();
        setModalDialogResponder ([this] (const String& message, const String& title, ModalDialogType type)
        {
            boxes.add (title + "|" + message + "|" + String ((int) type));
            return 1;
        });
    }

    void TearDown() override
    {
        setModalDialogResponder (nullptr);
        YouTubeUploader::deleteInstance();
        YouTubeService::setCurrent (serviceBefore);
    }

    static void pointCategoriesAt (const std::string& base)
    {
        auto service = YouTubeService::current();
        service.categoriesUrl = String (base) + "/schemas/2007/categories.cat";
        YouTubeService::setCurrent (service);
    }

    const YouTubeService serviceBefore = YouTubeService::current();
    StringArray boxes;
};

TEST_F (ModeBaseInternet, AnsweringServiceIsAConnectionWithoutABox)
{
    LoopbackHttpServer server ([] (const LoopbackHttpServer::Request&) {
        return LoopbackHttpServer::Response::http (200, "<cats/>");
    });
    pointCategoriesAt (server.getBaseUrl());

    EXPECT_TRUE (ModeBase::checkInternetConnection());
    EXPECT_TRUE (boxes.isEmpty());
    ASSERT_EQ (1u, server.getRequests().size());
    EXPECT_EQ ("GET /schemas/2007/categories.cat HTTP/1.1", server.getRequests().front().requestLine());
}

TEST_F (ModeBaseInternet, NoServiceShowsAnErrorBox)
{
    pointCategoriesAt ("http://127.0.0.1:" + std::to_string (LoopbackHttpServer::findClosedPort()));

    EXPECT_FALSE (ModeBase::checkInternetConnection());
    const auto text = LocalizeManager::getInstance()->getMessage ("Other/Dialog/ErrConnectInternet");
    EXPECT_TRUE (text.isNotEmpty());
    EXPECT_EQ (StringArray ("ERROR|" + text + "|0"), boxes);
}
} // namespace
