#pragma once
// A table's new file written in the background as soon as the table is final, while other
// work goes on; it replaces the old file only when committed, where the save would have been,
// so a later failure still leaves the old file as it was. The table must stay alive and
// unchanged until the commit or the end of the SaveAhead.

#include "store/files.h"
#include "store/table.h"

#include <QString>

#include <future>

namespace tess {

class SaveAhead {
public:
    SaveAhead(const Table& table, const QString& path) {
        writing_ = std::async(std::launch::async, [&table, path] {
            Written w;
            w.ok = table.writeBeside(path, &w.file, &w.error);
            return w;
        });
    }
    // Waits for the writing; the file is put in place, or the writer's message is given.
    bool commit(QString* error) {
        Written w = writing_.get();
        if (!w.ok) {
            if (error) *error = w.error;
            return false;
        }
        return w.file.commit(error);
    }
    // Not committed: the writing is waited for and its file removed (with the shared state).
    ~SaveAhead() {
        if (writing_.valid()) writing_.wait();
    }
    SaveAhead(const SaveAhead&) = delete;
    SaveAhead& operator=(const SaveAhead&) = delete;

private:
    struct Written {
        bool ok = false;
        TempFile file;
        QString error;
    };
    std::future<Written> writing_;
};

} // namespace tess
