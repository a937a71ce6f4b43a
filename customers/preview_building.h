#pragma once
// Building the previews of customers' samples: at once for a script (all cores), or in the
// background of the program, on idle cores, without slowing the customer's browsing.

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "images/preview_store.h"

namespace customers {

// The photo files of a customer's samples in display order (no duplicates).
QStringList SamplePhotoFiles(qint64 customerId);

struct PreviewsResult {
    int photos = 0;      // files looked at
    int made = 0;        // previews written now
    int already = 0;     // previews that were there
    QStringList failed;  // photos missing or undecodable
    // Photos left unbuilt because the store's budget was full of this set's own previews:
    // building on would have pushed out the first of them.
    int skipped = 0;
    int abandoned = 0;  // decodes stopped for the customer's browsing and taken up again
    // Photos whose previews could not be written, and those left unbuilt after that: the
    // store's disk is full or a folder of it may not be written (writeError, the errno, and
    // writeFolder, the folder, of the first). Nothing of the photos' doing.
    int unwritten = 0;
    int writeError = 0;
    QString writeFolder;
    int thumbnails = 0;  // stored thumbnails replaced, as ReplaceStaleThumbnails
};

// The samples of customerId showing photo whose stored thumbnail shows something else than
// picture, the photo as a preview build just decoded it (upright as orientation says, its
// own size originalSize): an edit that kept the camera's preview of the photo before it,
// which the import trusted. Their thumbnails are drawn again from picture with the
// thumbnail settings of now and stored, each by one update of that sample's thumbnail that
// holds only while the sample still shows photo with the thumbnail compared (a sample
// deleted or given another thumbnail meanwhile is left as it is). Returns their ids.
// Throws data::DbError.
std::vector<qint64> ReplaceStaleThumbnails(qint64 customerId, const QString& photo,
                                           const QImage& picture, QSize originalSize,
                                           images::Orientation orientation);

// (photos done, photos in all, the photo at hand), on the calling thread.
using PreviewProgress = std::function<void(int done, int total, const QString& photo)>;

// Builds the previews of photos the store lacks, on all cores, and returns when all are done.
// Once a preview cannot be written (a full disk) the photos left are not decoded. With
// thumbnailsOf, the stored thumbnails of that customer's samples are checked against each
// photo decoded (ReplaceStaleThumbnails), on the calling thread.
PreviewsResult BuildPreviews(images::PreviewStore& store, const QStringList& photos,
                             images::Orientation orientation, const PreviewProgress& progress = {},
                             qint64 thumbnailsOf = 0);

// Builds previews in the background of the program, one customer after another in the order
// they were queued, at the lowest priority the system has. While the customer browses
// (Browsing), a preview being decoded stops and is taken up again a moment after the last
// step, so building never stands between the customer and the next picture. Each photo
// decoded has the stored thumbnails of its samples checked (ReplaceStaleThumbnails) on the
// builder's thread, while the program's connection is open. A customer whose previews
// cannot be written (a full disk) stops there.
class PreviewBuilder : public QObject {
    Q_OBJECT
  public:
    explicit PreviewBuilder(std::shared_ptr<images::PreviewStore> store, QObject* parent = nullptr);
    // Building in progress is stopped and waited for.
    ~PreviewBuilder() override;

    // Queues the customer's photos (a customer queued again is brought to the front).
    void Queue(qint64 customerId, const QStringList& photos, images::Orientation orientation);
    // Called on each step the customer takes.
    void Browsing();
    // Whether anything is queued or being built.
    bool busy() const;
    const std::shared_ptr<images::PreviewStore>& store() const { return store_; }

    // For tests: called on the building thread each time a decode asks whether it is still
    // wanted, with the photo. Set before anything is queued.
    void SetDecodeHook(std::function<void(const QString& photo)> hook);

  signals:
    // On the thread the builder lives on: a customer's previews built so far.
    void progress(qint64 customerId, int done, int total);
    // A customer's previews are all done (failed ones counted as done).
    void finished(qint64 customerId, const customers::PreviewsResult& result);
    // A sample's stored thumbnail was replaced: whatever shows it reads it again.
    void thumbnailReplaced(qint64 customerId, qint64 sampleId);

  private:
    // A thread of the pool: builds photos of the queue until it is empty or stopped.
    void Work();
    // On the builder's thread: ReplaceStaleThumbnails, announced.
    void CheckThumbnails(qint64 customerId, const QString& photo, const QImage& picture,
                         QSize originalSize, images::Orientation orientation);

    std::shared_ptr<images::PreviewStore> store_;
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace customers

Q_DECLARE_METATYPE(customers::PreviewsResult)
