/*
 * Stands between SQLite and the platform's default file system so that a test can make storage
 * fail in one chosen way. A connection that opens a database under the registered name reaches the
 * replaced open call, which opens the real file through the default VFS and places it directly
 * behind a small wrapper. Later file calls arrive at the wrapper and are passed on to the real
 * file, except where the fault refuses them. The object must outlive its connections, because
 * SQLite keeps pointers into it.
 */
#pragma once

#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace nomeva::testing {

// What the injected file system does wrong.
enum class VfsFault {
    DiskFull,       // every write and every growth of the shared memory fails for lack of space
    ReadOnly,       // the database file itself is write-protected, as chmod a-w would make it
    NoSharedMemory, // the file system cannot map shared memory, so the write-ahead log is unavailable
};

// An SQLite VFS over the default one, registered under a name for the life of the object.
class FaultyVfs {
public:
    FaultyVfs(std::string name, VfsFault fault) : name_(std::move(name))
    {
        real_ = sqlite3_vfs_find(nullptr);
        // Copying the default VFS keeps its remaining callbacks, such as those for deleting files
        // and resolving paths; only the fields set below differ.
        vfs_ = *real_;
        // Points into the member and not the parameter, which has been moved from; SQLite keeps
        // this pointer while the VFS is registered.
        vfs_.zName = name_.c_str();
        // SQLite allocates this many bytes per file, so there must be room for the wrapper and the
        // real file behind it. With 8-byte pointers and a 4-byte enum the wrapper takes 24 bytes,
        // padding included, and the real file starts at byte 24.
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
        // Leads the static open callback back to this object.
        vfs_.pAppData = this;
        vfs_.xOpen = &FaultyVfs::open;
        fault_ = fault;
        // The 0 keeps the default VFS as the default, so only connections that ask for this name
        // meet the fault.
        if (sqlite3_vfs_register(&vfs_, 0) != SQLITE_OK)
            throw std::runtime_error("cannot register the test VFS");
    }
    ~FaultyVfs() { sqlite3_vfs_unregister(&vfs_); }
    // A copy would carry a vfs_ whose name and pAppData still point into the first object.
    FaultyVfs(const FaultyVfs&) = delete;
    FaultyVfs& operator=(const FaultyVfs&) = delete;

    const std::string& name() const { return name_; }

private:
    // SQLite sees only a sqlite3_file pointer, which is cast back to File, so base has to stay the
    // first member.
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
        VfsFault fault;
    };

    static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
    static VfsFault faultOf(sqlite3_file* f) { return reinterpret_cast<File*>(f)->fault; }

    // Closes the real file only; the memory of both belongs to SQLite.
    static int close(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
    static int read(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), b, n, o); }
    // The refusal holds for whatever file was opened through this VFS, the write-ahead log as well
    // as the database, since open copies the fault into each.
    static int write(sqlite3_file* f, const void* b, int n, sqlite3_int64 o)
    {
        if (faultOf(f) == VfsFault::DiskFull)
            return SQLITE_FULL;
        return real(f)->pMethods->xWrite(real(f), b, n, o);
    }
    static int truncate(sqlite3_file* f, sqlite3_int64 size)
    {
        if (faultOf(f) == VfsFault::DiskFull)
            return SQLITE_FULL;
        return real(f)->pMethods->xTruncate(real(f), size);
    }
    static int sync(sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); }
    static int fileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
    // Locks are passed on, so they also count against connections that use the default VFS.
    static int lock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
    static int unlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
    static int checkReserved(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
    static int fileControl(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
    static int sectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
    static int deviceCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
    static int shmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out)
    {
        // The unix VFS grows the shared memory by writing to it, which a full disk refuses.
        if (faultOf(f) == VfsFault::DiskFull && extend)
            return SQLITE_IOERR_SHMSIZE;
        return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
    }
    static int shmLock(sqlite3_file* f, int offset, int n, int flags) { return real(f)->pMethods->xShmLock(real(f), offset, n, flags); }
    static void shmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
    static int shmUnmap(sqlite3_file* f, int remove) { return real(f)->pMethods->xShmUnmap(real(f), remove); }

    // SQLite looks for the shared memory calls only from version 2 of this table on, so version 1
    // tells it there are none. The last two entries belong to version 3, memory-mapped reading,
    // which neither table offers. The tables are static because open files keep pointing at them.
    static const sqlite3_io_methods* methodsFor(VfsFault fault)
    {
        static const sqlite3_io_methods withShm = {2, close, read, write, truncate, sync, fileSize, lock, unlock,
                                                   checkReserved, fileControl, sectorSize, deviceCharacteristics,
                                                   shmMap, shmLock, shmBarrier, shmUnmap, nullptr, nullptr};
        static const sqlite3_io_methods withoutShm = {1, close, read, write, truncate, sync, fileSize, lock, unlock,
                                                      checkReserved, fileControl, sectorSize, deviceCharacteristics,
                                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
        return fault == VfsFault::NoSharedMemory ? &withoutShm : &withShm;
    }

    static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags)
    {
        auto* self = static_cast<FaultyVfs*>(vfs->pAppData);
        auto* f = reinterpret_cast<File*>(file);
        // SQLite calls xClose after a failed open if pMethods is set, so it stays null until the
        // real open has succeeded.
        f->base.pMethods = nullptr;
        f->real = reinterpret_cast<sqlite3_file*>(f + 1);
        f->fault = self->fault_;
        // Only the main database loses its write access; logs and journals open as asked. For
        // example, flags 0x106 (main database, create, read and write) become 0x101 (main
        // database, read only).
        if (self->fault_ == VfsFault::ReadOnly && (flags & SQLITE_OPEN_MAIN_DB))
            flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
        // The default VFS gets its own structure, not the copy, whose pAppData has been replaced.
        const int rc = self->real_->xOpen(self->real_, name, f->real, flags, outFlags);
        // On failure SQLite will not close the wrapper, so a real file that still wants closing is
        // closed here.
        if (rc == SQLITE_OK)
            f->base.pMethods = methodsFor(self->fault_);
        else if (f->real->pMethods)
            f->real->pMethods->xClose(f->real);
        return rc;
    }

    std::string name_;
    sqlite3_vfs* real_ = nullptr;
    sqlite3_vfs vfs_{};
    VfsFault fault_;
};

} // namespace nomeva::testing
