#pragma once

#include "shared/db/Connection.h"

#include <functional>
#include <string>

namespace ats::db {

// Backup and restore through the server's service manager (for a local file the
// embedded engine runs them in this process). The server part of params.database
// chooses the service manager; the files are paths on that server.
class BackupService final {
public:
    // Receives each line of the service's verbose output as it arrives.
    using LineHandler = std::function<void(const std::string& line)>;

    explicit BackupService(ConnectionParams params);

    // Backs up params.database into backupFile and waits until done. Throws DbError.
    void backup(const std::string& backupFile, const LineHandler& onLine = {});
    // How a restore builds its database; 0 keeps the backup's own value.
    struct RestoreOptions {
        bool replace = false; // the target may exist and is overwritten
        int pageSize = 0;
        int pageBuffers = 0; // the page cache the restored database asks for
    };

    // Restores backupFile into params.database and waits until done; the target must
    // not exist unless replace is set. pageSize 0 keeps the backup's. Throws DbError.
    void restore(const std::string& backupFile, bool replace = false, int pageSize = 0,
                 const LineHandler& onLine = {});
    void restore(const std::string& backupFile, const RestoreOptions& options,
                 const LineHandler& onLine = {});

private:
    void run(const std::string& what, const unsigned char* request, unsigned length,
             const LineHandler& onLine);

    ConnectionParams m_params;
};

} // namespace ats::db
