/*
 * Checks that the vote action opens the vote window only when a webcam is on show and its address
 * is not in the saved vote record, and that a webcam already voted for gets the AlreadyVoted
 * dialog instead. Each case points XDG_CONFIG_HOME at a fresh temporary folder, writes the record
 * there when the case has one, builds the application shell over counting parts, and calls DoVote
 * once.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/app.h"
#include "app/scripteddialogs.h"
#include "fakeappparts.h"
#include "shared/voterecord.h"

namespace {

// Parts that report a chosen webcam as the current one and count how often the vote window is
// asked for.
class VoteParts final : public FakeAppParts
{
public:
    CWebCamPtr currentCam() const override { return cam; }
    void showVoteCam() override { ++opened; }

    CWebCamPtr cam;
    int opened = 0;
};

TEST(DoVote, OpensTheVoteOnlyForAWebcamNotVotedFor)
{
    struct Case {
        const char *name;
        const char *url; // nullptr: no webcam on show
        QByteArray record;
        bool recordExists;
        bool opens;
        bool told;
    };
    const QByteArray listed = "http://a/1.jpg\rhttp://b/Cam.jpg";
    // A record longer than VoteRecord::kMaxBytes is treated as if nothing were voted for, so the
    // same address that is refused in the other case opens the vote here.
    const Case cases[] = {
        {"no webcam on show", nullptr, listed, true, false, false},
        {"no record", "http://b/cam.jpg", {}, false, true, false},
        {"voted, other case", "HTTP://B/CAM.JPG", listed, true, false, true},
        {"not voted", "http://c/3.jpg", listed, true, true, false},
        {"record over the cap", "http://b/cam.jpg", listed + QByteArray(VoteRecord::kMaxBytes, '\r'), true, true,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir config;
        // The caller's value is put back at the end of each case. VoteRecord::path() is read only
        // after the variable is set, so the record lands in the temporary folder.
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        if (c.recordExists) {
            QFile file(VoteRecord::path());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.record);
        }
        ScriptedDialogs dialogs;
        VoteParts parts;
        if (c.url)
            parts.cam = std::make_shared<CWebCam>(QString::fromLatin1(c.url));
        App app(parts);
        app.DoVote();
        EXPECT_EQ(parts.opened, c.opens ? 1 : 0);
        EXPECT_EQ(dialogs.seen().contains(QStringLiteral("AlreadyVoted")), c.told);
        qputenv("XDG_CONFIG_HOME", saved);
    }
}

} // namespace
