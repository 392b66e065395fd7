/*
 * Seals a bundle directory and checks that seal again, both through the same walkBundle()
 * traversal with a different visitor. Sealing collects one manifest entry per walked entry, sorts
 * them by path, signs the encoded manifest and writes it into the seal directory. Verifying opens
 * the signature first, parses the manifest from the signed content, then looks up each walked
 * entry in it while a worker pool hashes the files. A nested bundle appears in its parent only as
 * the digest of its own seal, so inner bundles must be sealed before outer ones. The walk skips
 * both the root and the seal directory, which is why those are handled separately here.
 */
#include "BundleSeal.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "AtomicFile.h"
#include "BundleInfo.h"
#include "BundleWalk.h"
#include "FileIo.h"
#include "FileReading.h"
#include "LinkContainment.h"
#include "Manifest.h"
#include "SigningError.h"
#include "UniqueFd.h"
#include "WorkerPool.h"

namespace CodeSigning {

// A manifest line is about a hundred bytes; this allows bundles of several hundred thousand
// entries and keeps a forged seal from claiming unbounded memory.
static constexpr std::size_t maxSealBytes = 64 << 20;
// Bundles inside bundles inside bundles; deeper is refused.
static constexpr int maxNestingDepth = 8;

// O_NOFOLLOW covers only the last component of `path`; links in earlier components are still
// followed. Callers that must not leave the bundle therefore open one component at a time.
static Support::UniqueFd openDirectory(int at, const char* path, bool followLast) {
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLast ? 0 : O_NOFOLLOW);
    return Support::UniqueFd(::openat(at, path, flags));
}

// Opens the seal directory of a bundle without following links; -1 when absent.
static Support::UniqueFd openSealDirectory(int bundleFd) {
    std::string relative = sealDirectory(bundleFd);
    // The path is opened in two steps so that neither component may be a link. For
    // "Contents/_CodeSignature" the slash is at 8: "Contents" is opened first, then the text from
    // offset 9 relative to it.
    std::size_t slash = relative.find('/');
    if (slash == std::string::npos)
        return openDirectory(bundleFd, relative.c_str(), false);
    Support::UniqueFd contents = openDirectory(bundleFd, relative.substr(0, slash).c_str(), false);
    if (!contents)
        return contents;
    return openDirectory(contents.get(), relative.c_str() + slash + 1, false);
}

// Returns the raw seal bytes, with nothing about them verified yet. Callers hash or verify this
// same string rather than reading the file again, so what was checked is also what gets parsed.
static std::optional<std::string> readSeal(int bundleFd) {
    Support::UniqueFd sealDir = openSealDirectory(bundleFd);
    if (!sealDir)
        return std::nullopt;
    return readSmallFileAt(sealDir.get(), sealFileName, maxSealBytes);
}

// True when the seal directory holds the seal file and nothing else.
static bool sealDirectoryHoldsOnlySeal(int sealDirFd) {
    auto names = Support::entryNames(sealDirFd);
    // An empty directory passes, which sealBundle() needs right after creating it. A directory
    // that cannot be listed counts as holding something else.
    return names && std::all_of(names->begin(), names->end(),
                                [](const std::string& name) { return name == sealFileName; });
}

// ---- signing ----

namespace {
// Builds the manifest in walk order; sealBundle() sorts it afterwards. A returned refusal stops
// the walk and becomes a SigningError in sealBundle(), while a SigningError thrown here passes
// straight through the walk.
class SealWriter : public BundleVisitor {
public:
    SealWriter(std::string root, const SigningIdentity& identity)
        : m_root(std::move(root)), m_identity(identity) {}

    Manifest manifest;

    Verdict<> directory(const std::string& path, const struct stat& st) override {
        ManifestEntry entry;
        entry.path = path;
        entry.kind = ManifestEntry::Kind::Directory;
        entry.mode = sealedMode(st.st_mode);
        manifest.entries.push_back(std::move(entry));
        return accepted;
    }

    Verdict<> file(const std::string& path, FileEntry file) override {
        struct stat st {};
        Verdict<Support::UniqueFd> fd = openFile(file, path, st);
        if (!fd)
            return fd.refusal();
        // The sealed size is the number of bytes hashed, not st.st_size, so size and digest
        // describe the same read even if the file changes meanwhile.
        std::optional<StreamDigest> digest = hashStream(fd->get());
        if (!digest)
            throw SigningError("Cannot read " + m_root + "/" + path);
        ManifestEntry entry;
        entry.path = path;
        entry.kind = ManifestEntry::Kind::File;
        entry.mode = sealedMode(st.st_mode);
        entry.size = digest->size;
        entry.digest = digest->digest;
        manifest.entries.push_back(std::move(entry));
        return accepted;
    }

    Verdict<> symlink(const std::string& path, const std::string& target) override {
        ManifestEntry entry;
        entry.path = path;
        entry.kind = ManifestEntry::Kind::Symlink;
        entry.target = target;
        manifest.entries.push_back(std::move(entry));
        return accepted;
    }

    // Seals the inner bundle in full, with its own default identifier, then records the SHA-256 of
    // the seal just written. That seal covers the inner contents, so the parent needs no entries
    // for them. Resealing an inner bundle later with different seal bytes makes the parent's entry
    // stale, and the parent must be sealed again.
    Verdict<> nested(const std::string& path, int fd) override {
        (void)fd;
        std::string nestedPath = m_root + "/" + path;
        sealBundle(nestedPath, m_identity);
        // sealBundle() works by path, so the bundle is reopened here without following a link
        // before its new seal is read back.
        Support::UniqueFd reopened = openDirectory(AT_FDCWD, nestedPath.c_str(), false);
        std::optional<std::string> seal = reopened ? readSeal(reopened.get()) : std::nullopt;
        if (!seal)
            throw SigningError("Cannot read the seal of " + nestedPath);
        ManifestEntry entry;
        entry.path = path;
        entry.kind = ManifestEntry::Kind::Nested;
        entry.digest = Support::Sha256::digest(
            {reinterpret_cast<const std::uint8_t*>(seal->data()), seal->size()});
        manifest.entries.push_back(std::move(entry));
        return accepted;
    }

private:
    std::string m_root;
    const SigningIdentity& m_identity;
};
} // namespace

static void writeFileAtomically(const std::string& directory, const std::string& name,
                                std::span<const unsigned char> bytes) {
    asSigningError([&] {
        Support::AtomicFile file(directory + "/" + name, 0644);
        file.write(bytes.data(), bytes.size());
        file.commit();
    });
}

// Without a CFBundleIdentifier, "/opt/Foo.app" gives "Foo" and "Foo.bar.app" gives "Foo.bar". A
// path without a slash is used whole, because npos + 1 wraps to 0, and a name without a dot is
// kept as it is.
static std::string defaultIdentifier(int bundleFd, const std::string& path) {
    if (std::optional<std::string> id = infoPlistString(bundleFd, "CFBundleIdentifier"))
        return *id;
    std::string name = path.substr(path.find_last_of('/') + 1);
    return name.substr(0, name.find_last_of('.'));
}

void sealBundle(const std::string& rawPath, const SigningIdentity& identity,
                const std::optional<std::string>& identifier) {
    std::string path = rawPath;
    // A trailing slash would leave defaultIdentifier() with an empty name: "/opt/Foo.app//"
    // becomes "/opt/Foo.app". The size check keeps "/" itself intact.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    Support::UniqueFd bundle = openDirectory(AT_FDCWD, path.c_str(), true);
    if (!bundle)
        throw SigningError("Not a bundle directory: " + path);

    std::string sealRelative = sealDirectory(bundle.get());
    std::string sealPath = path + "/" + sealRelative;
    // EEXIST is accepted because resealing is normal, but what exists could be a file or a link.
    // Opening it again below without following links settles that.
    if (::mkdir(sealPath.c_str(), 0755) != 0 && errno != EEXIST)
        throw systemSigningError("Cannot create " + sealPath);
    Support::UniqueFd sealDir = openSealDirectory(bundle.get());
    if (!sealDir)
        throw SigningError("Seal directory is not a real directory: " + sealPath);
    // The walk does not report the seal directory, so a stray file in it would be missing from the
    // manifest and a strict verification would refuse the bundle. Signing stops here instead.
    if (!sealDirectoryHoldsOnlySeal(sealDir.get()))
        throw SigningError("Seal directory holds other files: " + sealPath);

    struct stat root {};
    if (::fstat(bundle.get(), &root) != 0)
        throw systemSigningError("Cannot read " + path);
    SealWriter writer(path, identity);
    writer.manifest.identifier = identifier ? *identifier : defaultIdentifier(bundle.get(), path);
    writer.manifest.rootMode = sealedMode(root.st_mode);
    if (Verdict<> walked = walkBundle(bundle.get(), writer); !walked)
        throw SigningError("Cannot seal " + path + ": " + walked.reason());
    // The walk sorts names within each directory, which is not the order of full paths. It yields
    // "a", "a/b", "a-b", whereas "a-b" sorts before "a/b" because '-' is below '/'.
    // SealChecker::find() searches by full path and relies on this order.
    std::sort(writer.manifest.entries.begin(), writer.manifest.entries.end(),
              [](const ManifestEntry& a, const ManifestEntry& b) { return a.path < b.path; });
    std::vector<unsigned char> seal = signEmbedded(writer.manifest.encode(), identity);
    // Writing the seal is the last step, so an earlier failure leaves this bundle's previous seal
    // in place. Nested bundles may by then already carry new seals, as they are written during the
    // walk.
    writeFileAtomically(sealPath, sealFileName, seal);
}

// ---- verification ----

static Verdict<VerifiedCode> verifySealed(int bundleFd, std::string_view sealBytes,
                                          ValidityFlags flags, const AnchorStore& anchors,
                                          int depth);

namespace {
// Compares each walked entry with the manifest and ticks it off, so that finish() can also tell
// what is gone from disk. The visitor methods and find() run on the walking thread; only FileCheck
// runs on the pool. One checker serves one walk, and finish() must come after it.
class SealChecker : public BundleVisitor {
public:
    SealChecker(int bundleFd, const Manifest& manifest, ValidityFlags flags,
                const AnchorStore& anchors, int depth)
        : m_bundleFd(bundleFd), m_manifest(manifest), m_matched(manifest.entries.size(), false),
          m_flags(flags), m_anchors(anchors), m_depth(depth) {}

    Verdict<> directory(const std::string& path, const struct stat& st) override {
        const ManifestEntry* entry = find(path);
        if (!entry)
            return unsealed(path);
        // The kind is compared as well as the mode, so a file replaced by a directory of the same
        // name is reported as changed.
        if (entry->kind != ManifestEntry::Kind::Directory ||
            !modeKeepsSeal(st.st_mode, entry->mode))
            return refuse("changed: " + path);
        return accepted;
    }

    // Opened, checked and hashed on the pool, so that the opens of many small files overlap too.
    Verdict<> file(const std::string& path, FileEntry file) override {
        const ManifestEntry* entry = find(path);
        if (!entry)
            return unsealed(path);
        if (entry->kind != ManifestEntry::Kind::File)
            return refuse("changed: " + path);
        if (Verdict<> hashed = hashedSoFar(); !hashed)
            return hashed;
        // The check keeps a pointer into the manifest's entries, so that vector must not change
        // until the pool has finished.
        m_hashes.submit(FileCheck{std::move(file), entry}, entry->size);
        return accepted;
    }

    Verdict<> symlink(const std::string& path, const std::string& target) override {
        const ManifestEntry* entry = find(path);
        if (!entry)
            return unsealed(path);
        // The link's target text is sealed exactly, and no mode is compared for a link.
        if (entry->kind != ManifestEntry::Kind::Symlink || entry->target != target)
            return refuse("changed: " + path);
        // A sealed link to a place outside seals nothing: what it reaches can change at will.
        if ((m_flags & StrictValidate) && !linkStaysInside(m_bundleFd, path, target))
            return refuse("link leaves the bundle: " + path);
        return accepted;
    }

    Verdict<> nested(const std::string& path, int fd) override {
        const ManifestEntry* entry = find(path);
        if (!entry)
            return unsealed(path);
        if (entry->kind != ManifestEntry::Kind::Nested)
            return refuse("changed: " + path);
        std::optional<std::string> seal = readSeal(fd);
        if (!seal)
            return refuse("nested bundle is not sealed: " + path);
        Support::Sha256Digest digest = Support::Sha256::digest(
            {reinterpret_cast<const std::uint8_t*>(seal->data()), seal->size()});
        // This comparison runs whatever the flags are: even without CheckNestedCode the inner seal
        // must be the one recorded. What that flag adds is checking the inner signature and the
        // inner contents against that seal.
        if (digest != entry->digest)
            return refuse("nested seal changed: " + path);
        if (!(m_flags & CheckNestedCode))
            return accepted;
        // The outermost bundle has depth 0, so levels 1 to 8 are verified and a bundle at level 9
        // is refused.
        if (m_depth + 1 > maxNestingDepth)
            return refuse("bundles nested too deeply: " + path);
        Verdict<VerifiedCode> inner = verifySealed(fd, *seal, m_flags, m_anchors, m_depth + 1);
        if (!inner)
            return refuse("nested bundle " + path + ": " + inner.reason());
        return accepted;
    }

    // Waits for the hashes still running and takes the walk's verdict. A file that did not match
    // comes before any refusal the walk met later, as it would have stopped the walk there.
    Verdict<> finish(const Verdict<>& walked) {
        // The pool is drained first in every case. When hashedSoFar() stopped the walk, its
        // refusal names no file, and the mismatch returned here replaces it with one that does.
        if (std::optional<std::string> mismatch = m_hashes.finish())
            return refuse(std::move(*mismatch));
        if (!walked)
            return walked;
        // Reached only after a full walk. After an interrupted one, entries not yet visited would
        // be wrongly reported as removed.
        return complete();
    }

private:
    // One file against its sealed entry: kind, mode bits, size and digest; why it does not
    // match, if it does not.
    struct FileCheck {
        // Holds a share of the parent directory's descriptor, so the file can still be opened
        // after the walk has left that directory.
        FileEntry file;
        const ManifestEntry* entry;

        std::optional<std::string> operator()() noexcept {
            try {
                struct stat st {};
                Verdict<Support::UniqueFd> fd = openFile(file, entry->path, st);
                if (!fd)
                    return fd.reason();
                // Comparing mode and size first spares reading a file that cannot match anyway.
                if (!modeKeepsSeal(st.st_mode, entry->mode) ||
                    entry->size != static_cast<std::uint64_t>(st.st_size))
                    return "changed: " + entry->path;
                std::optional<StreamDigest> digest = hashStream(fd->get());
                // The size is compared again with the bytes actually read, which catches a file
                // that grew or shrank after its status was taken. A failed read ends up as
                // "changed" too.
                if (digest && digest->size == entry->size && digest->digest == entry->digest)
                    return std::nullopt;
                return "changed: " + entry->path;
            } catch (const std::bad_alloc&) {
                return "out of memory checking " + entry->path;
            }
        }
    };

    // Stops the walk once a file hashed so far did not match its seal; finish() names it.
    Verdict<> hashedSoFar() const {
        if (m_hashes.failed())
            return refuse("a file does not match its seal");
        return accepted;
    }

    // Every sealed entry was found on disk.
    Verdict<> complete() const {
        for (std::size_t i = 0; i < m_matched.size(); ++i) {
            if (!m_matched[i])
                return refuse("removed: " + m_manifest.entries[i].path);
        }
        return accepted;
    }

    // Looks up a path and, as a side effect, marks its entry as present on disk. With entries "a",
    // "b" and "d", "b" marks index 1, while "c" lands on "d", fails the equality test and gives
    // null.
    const ManifestEntry* find(const std::string& path) {
        auto it = std::lower_bound(
            m_manifest.entries.begin(), m_manifest.entries.end(), path,
            [](const ManifestEntry& entry, const std::string& key) { return entry.path < key; });
        if (it == m_manifest.entries.end() || it->path != path)
            return nullptr;
        m_matched[static_cast<std::size_t>(it - m_manifest.entries.begin())] = true;
        return &*it;
    }

    // An entry the seal does not list: refused by a strict check, passed over otherwise.
    Verdict<> unsealed(const std::string& path) const {
        if (m_flags & StrictValidate)
            return refuse("added: " + path);
        return accepted;
    }

    int m_bundleFd;
    const Manifest& m_manifest;
    // m_matched[i] belongs to m_manifest.entries[i]; complete() reports the first one left false.
    std::vector<bool> m_matched;
    ValidityFlags m_flags;
    const AnchorStore& m_anchors;
    int m_depth;
    Support::WorkerPool<FileCheck> m_hashes; // last: its threads stop before what they read goes
};
} // namespace

// Shared by the outer bundle and by nested ones, with `depth` counting the levels. The manifest is
// taken from the verified blob, so no entry is compared before the signature has been accepted.
static Verdict<VerifiedCode> verifySealed(int bundleFd, std::string_view sealBytes,
                                          ValidityFlags flags, const AnchorStore& anchors,
                                          int depth) {
    Verdict<VerifiedBlob> blob = VerifiedBlob::open(
        {reinterpret_cast<const unsigned char*>(sealBytes.data()), sealBytes.size()}, anchors);
    if (!blob)
        return blob.refusal();
    std::optional<Manifest> manifest = Manifest::parse(blob->content());
    if (!manifest)
        return refuse("seal manifest is malformed");
    // The walk passes over the seal directory, so extra files there would go unnoticed by
    // SealChecker; a strict check looks for them here.
    if (flags & StrictValidate) {
        Support::UniqueFd sealDir = openSealDirectory(bundleFd);
        if (!sealDir || !sealDirectoryHoldsOnlySeal(sealDir.get()))
            return refuse("seal directory holds other files");
    }
    struct stat root {};
    // The root is not reported to the visitor, so its mode is compared here with the one
    // sealBundle() stored.
    if (::fstat(bundleFd, &root) != 0 || !modeKeepsSeal(root.st_mode, manifest->rootMode))
        return refuse("changed: bundle root");
    SealChecker checker(bundleFd, *manifest, flags, anchors, depth);
    // The walk is an argument of finish(), so it has ended, and submitted all its files, before
    // finish() starts waiting.
    if (Verdict<> checked = checker.finish(walkBundle(bundleFd, checker)); !checked)
        return checked.refusal();
    return VerifiedCode{std::move(*blob), std::move(manifest->identifier)};
}

Verdict<VerifiedCode> verifyBundle(int bundleFd, ValidityFlags flags, const AnchorStore& anchors) {
    std::optional<std::string> seal = readSeal(bundleFd);
    if (!seal)
        return refuse("bundle is not sealed");
    return verifySealed(bundleFd, *seal, flags, anchors, 0);
}

} // namespace CodeSigning
