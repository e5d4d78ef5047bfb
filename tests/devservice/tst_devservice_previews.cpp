// The lessons' preview videos: the movie length read from an MP4's boxes,
// the clip each lesson is served (its unit's, a review unit's fallback, the
// one file given instead) and the manifest the clips are rendered from, held
// against the demo content it describes.

#include "content.h"
#include "previews.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <set>

using kivo::dev::Content;
using kivo::dev::Json;
using kivo::dev::PreviewVideos;

namespace {

// Writes the lowest byte last, the byte order of MP4 fields: be(512, 4) gives 00 00 02 00. Bits
// that don't fit into the width are dropped.
std::string be(std::uint64_t value, int width) {
  std::string out(static_cast<std::size_t>(width), '\0');
  for (int i = width - 1; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = static_cast<char>(value & 0xff);
    value >>= 8;
  }
  return out;
}

// The size counts its own four bytes and the four of the type: a body of two bytes gives a box of
// 10. The type must have exactly four characters.
std::string box(const std::string& type, const std::string& body) {
  return be(8 + body.size(), 4) + type + body;
}

// Version 1 widens both dates and the duration to 8 bytes while the time scale stays at 4. The 80
// zero bytes fill the fields after the duration. A whole box is 108 bytes in version 0 and 120 in
// version 1; the length in seconds is duration / scale.
std::string mvhd(int version, std::uint64_t scale, std::uint64_t duration) {
  const int times = version == 1 ? 8 : 4;
  return box("mvhd", std::string(1, static_cast<char>(version)) + std::string(3, '\0') +
                         be(0, times) + be(0, times) + be(scale, 4) + be(duration, times) +
                         std::string(80, '\0'));
}

// Stands first in the built files, so the reader has to step over a box before it gets to the
// movie.
const std::string kType = box("ftyp", "isom" + be(512, 4) + "isomavc1");

// A file that can't be opened gives the same empty string as an empty one.
std::string readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

}  // namespace

// The tests build small MP4s byte by byte for mp4Seconds, then ask PreviewVideos for the clips of
// real lessons, and last hold the manifest against the same content. The clips folder and the
// manifest's path are set by the build through KIVO_PREVIEW_CLIPS and KIVO_PREVIEW_MANIFEST.
class DevServicePreviewsTest : public QObject {
  Q_OBJECT

 private:
  // Shared by the tests and only read. Build 1, used further down, ends its first volume with a
  // review unit.
  std::shared_ptr<const Content> content = Content::build(0);

  // The result points into the volume, so the Content that owns it must outlive it. A unit that
  // doesn't exist, or has no lesson, makes at() throw.
  Content::LessonRef firstLesson(const kivo::dev::Volume& volume, std::size_t unit) const {
    return {&volume, &volume.units.at(unit), &volume.units.at(unit).lessons.at(0)};
  }

 private Q_SLOTS:
  void readsTheMovieLength_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<double>("seconds");  // negative: none
    // The bytes hold zeros, so they travel as std::string and QByteArray, which keep their length;
    // a plain C string would end at the first zero.
    const auto row = [](const char* name, const std::string& bytes, double seconds) {
      QTest::newRow(name) << QByteArray::fromStdString(bytes) << seconds;
    };
    // The movie box is not the first, nor is the header the first box inside it; both levels have
    // to be walked. 40859 / 1000 gives 40.859.
    row("version 0 after other boxes",
        kType + box("free", "xx") + box("moov", box("iods", "1234") + mvhd(0, 1000, 40859)),
        40.859);
    // 44100 * 3 / 2 = 66150 units at 44100 a second are 1.5 seconds.
    row("version 1", kType + box("moov", mvhd(1, 44100, 44100ull * 3 / 2)), 1.5);
    // A size of 1 means the real one follows the type in 8 bytes, which makes the header 16 long.
    // Here it states 136, but only 16 + 108 = 124 bytes are there.
    row("64-bit box size",
        kType + be(1, 4) + "moov" + be(16 + 120, 8) + mvhd(0, 1000, 2500) + std::string(0, '\0'),
        -1);  // the stated size runs past the end
    // The same form with a true size: 16 + 108 = 124, and 1200 / 600 = 2 seconds.
    const std::string wideBody = mvhd(0, 600, 1200);
    row("64-bit box size that fits",
        kType + be(1, 4) + "moov" + be(16 + wideBody.size(), 8) + wideBody, 2.0);
    // A size of 0 lets the box run to the end of the file; 250 / 10 = 25.
    row("box to the end (size 0)", kType + be(0, 4) + "moov" + mvhd(0, 10, 250), 25.0);
    // The box states 116 bytes and only 60 of them are present.
    row("movie box cut short", kType + box("moov", mvhd(0, 1000, 5000)).substr(0, 60), -1);
    // Here the outer box is sound, but the header inside states 108 bytes and has 20: it stops
    // just before the time scale.
    row("movie header cut short", kType + box("moov", mvhd(0, 1000, 5000).substr(0, 20)), -1);
    row("no movie header", kType + box("moov", box("trak", "")), -1);
    row("no movie", kType + box("mdat", "abc"), -1);
    // The length is a division by the scale, so zero must count as no length.
    row("zero time scale", kType + box("moov", mvhd(0, 0, 5000)), -1);
    // A box can't be smaller than its own 8-byte header; stepping on by 4 would land in the middle
    // of it.
    row("size below its header", kType + be(4, 4) + "moov" + mvhd(0, 1000, 5000), -1);
    row("empty", "", -1);
  }
  void readsTheMovieLength() {
    QFETCH(QByteArray, bytes);
    QFETCH(double, seconds);
    const std::optional<double> got = kivo::dev::mp4Seconds(bytes.toStdString());
    if (seconds < 0) {
      // When a length turns up where none should, the message shows which.
      QVERIFY2(!got, qPrintable(QString::number(got.value_or(0))));
    } else {
      QVERIFY(got);
      // QCOMPARE allows doubles a tiny relative difference, so 40.859 need not match to the last
      // bit.
      QCOMPARE(*got, seconds);
    }
  }

  // Every unit has a clip of its own, 20 to 60 s long; a review unit of a
  // later revision is served its volume's first clip.
  void everyUnitHasItsOwnClip() {
    PreviewVideos previews(QStringLiteral(KIVO_PREVIEW_CLIPS).toStdString(), "");
    // Holds the clips' whole bytes: two units with the same clip would leave the set smaller than
    // the number of units.
    std::set<std::string> seen;
    std::size_t units = 0;
    for (const auto& volume : content->volumes()) {
      for (std::size_t u = 0; u < volume.units.size(); ++u) {
        const std::string where = volume.units[u].id;
        const auto clip = previews.clip(firstLesson(volume, u));
        QVERIFY2(clip, where.c_str());
        QVERIFY2(clip->seconds >= 20 && clip->seconds <= 60, where.c_str());
        seen.insert(clip->bytes);
        ++units;
      }
    }
    QCOMPARE(seen.size(), units);

    // Kept in a variable because the volume below is a reference into it.
    const auto revised = Content::build(1);
    const auto& volume = revised->volumes().front();
    // Makes sure the last unit is the review unit; otherwise the comparison after it would not
    // test the fallback.
    QCOMPARE(volume.units.back().label, std::string("整理和复习"));
    QCOMPARE(previews.clip(firstLesson(volume, volume.units.size() - 1)),
             previews.clip(firstLesson(volume, 0)));
  }

  // A given file that is no MP4 leaves the lessons without a clip, although the folder with the
  // units' own clips is passed as well.
  void oneFileGivenIsServedForEveryLesson_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("served");
    QTest::newRow("an MP4") << QByteArray::fromStdString(kType + box("moov", mvhd(0, 1000, 3000)))
                            << true;
    QTest::newRow("no MP4") << QByteArray("<html>not a video</html>") << false;
    QTest::newRow("empty") << QByteArray() << false;
  }
  void oneFileGivenIsServedForEveryLesson() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, served);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("one.mp4"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing writes out what QFile still buffers, so the whole file is there before PreviewVideos
    // gets its path.
    file.close();
    PreviewVideos previews(QStringLiteral(KIVO_PREVIEW_CLIPS).toStdString(), path.toStdString());
    for (const auto& volume : content->volumes()) {
      const auto clip = previews.clip(firstLesson(volume, volume.units.size() - 1));
      QCOMPARE(bool(clip), served);
      if (clip) {
        QCOMPARE(clip->bytes, bytes.toStdString());
        // From the header built above: 3000 / 1000.
        QCOMPARE(clip->seconds, 3.0);
      }
    }
    // A clips folder that doesn't exist gives no clip.
    PreviewVideos missing(dir.filePath(QStringLiteral("nothing")).toStdString(), "");
    QVERIFY(!missing.clip(firstLesson(content->volumes().front(), 0)));
  }

  // The manifest names the units of the content with their labels, shows
  // each lesson's title over a scene, and every character it shows large is
  // taught in the lesson whose title came before it.
  void theManifestFollowsTheContent() {
    const Json manifest = Json::parse(readFile(QStringLiteral(KIVO_PREVIEW_MANIFEST)));
    const Json& clips = manifest.at("clips");
    std::size_t units = 0;
    std::set<std::string> shapes;
    for (const auto& volume : content->volumes()) {
      for (const auto& unit : volume.units) {
        ++units;
        QVERIFY2(clips.contains(unit.id), unit.id.c_str());
        const Json& clip = clips[unit.id];
        QCOMPARE(clip.at("title").get<std::string>(), unit.label);
        shapes.insert(clip.at("shape").get<std::string>());
        // Starts empty for each unit, so a large character before the first title fails rather
        // than being held against a lesson of the unit before.
        const kivo::dev::Lesson* current = nullptr;
        std::set<std::string> titled;
        // The order of the scenes matters: a title makes its lesson the current one until the next
        // title comes.
        for (const Json& scene : clip.at("scenes")) {
          for (const auto& lesson : unit.lessons) {
            if (scene.value("text", "") == lesson.title) {
              current = &lesson;
              titled.insert(lesson.title);
            }
          }
          if (scene.at("show") == "char") {
            const std::string where = unit.id + " " + scene.at("char").get<std::string>();
            QVERIFY2(current, where.c_str());
            // Searches the lesson's whole bundle as JSON text, so the character may stand in any
            // part of it. This needs dump() to leave Chinese characters unescaped.
            const std::string taught = content->bundle(*content->lesson(current->id)).dump();
            QVERIFY2(taught.find(scene.at("char").get<std::string>()) != std::string::npos,
                     where.c_str());
          }
        }
        // A title shown twice counts once, so each lesson's title has to appear, and titles within
        // a unit must differ.
        QVERIFY2(titled.size() == unit.lessons.size(), unit.id.c_str());
      }
    }
    // Each unit was found above, so equal counts mean the manifest has no clip for a unit that
    // doesn't exist.
    QCOMPARE(clips.size(), units);
    // Both shapes must occur, and no third.
    QCOMPARE(shapes, (std::set<std::string>{"16:9", "4:3"}));
  }
};

// The class is declared in a .cpp file, so the code moc generates for Q_OBJECT has to be included
// after it.
QTEST_GUILESS_MAIN(DevServicePreviewsTest)
#include "tst_devservice_previews.moc"
