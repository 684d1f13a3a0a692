// The program loader and its cache: finds a program's object code along
// the path (compiling its source when the object code is missing or, in
// development mode, older), keeps the loaded programs and the procedure
// file, and lets a purge pass free idle procedure code.
#include "language/programs.h"

#include <algorithm>
#include <cctype>

#include "language/errors.h"
#include "language/language_state.h"
#include "language/object_code.h"
#include "language/variables.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "startup/settings.h"

namespace tarnic::prog {

namespace {

using platform::upper_ascii;

using Cache = ProgramCache;
Cache& cache();

// Idle code is what a purge pass may free: it is read again from the
// object file when next run.
void visit_for_purge() {
    // Running code is spared because frames point into it, and the generation is compared before
    // the handle is used, since a block of an earlier arena no longer exists. A program that is
    // also the procedure file comes round twice; the second time its freed blocks are already
    // null.
    cache().each_procedure([](Procedure& q) {
        if (q.block && !q.running && q.generation == mem::memory_generation() && mem::handle_age(q.block))
            q.unload();
    });
}

Cache& cache() {
    Cache& c = language_state().programs;
    // The first access registers the purge callbacks, and the stored client number keeps later
    // ones from registering again.
    if (!c.purge_client)
        c.purge_client = mem::register_purge_client({visit_for_purge, [] { return cached_code_bytes(); }});
    return c;
}

// Makes two spellings of one file compare equal by resolving both; a name that cannot be resolved
// is compared in upper case.
std::string host_key(std::string_view dos) {
    auto p = platform::try_resolve_path(dos);
    return p ? *p : upper_ascii(dos);
}

bool exists(const std::string& dos) { return !dos.empty() && platform::file_exists(dos); }

ProgramPtr read_program(const std::string& name, const std::string& object, const std::string& source) {
    if (ProgramPtr p = read_object_file(name, object)) return p;
    // Object code of another version: compiled again from its source.
    if (!exists(source)) raise_error(err::NOT_OBJECT_FILE);
    CompileOptions o;
    o.source = source;
    o.object = object;
    o.log_errors = settings().logerrors;
    compile_file(o);
    if (ProgramPtr p = read_object_file(name, object)) return p;
    // The object is still unreadable after a fresh compile, so there is nothing more to try.
    raise_error(err::NOT_OBJECT_FILE);
}

}  // namespace

std::string along_path(const std::string& name) {
    auto f = platform::find_on_path(name, settings().path);
    return f ? *f : std::string();
}

// Meant for idle procedures: running, lock and the decoded readers are not carried over, and a
// CodeLock would go on pointing at the old object. Taking the block out of the source keeps its
// destructor from freeing code that now belongs here.
Procedure::Procedure(Procedure&& o) noexcept
    : name(std::move(o.name)),
      offset(o.offset),
      loaded(std::exchange(o.loaded, false)),
      block(std::exchange(o.block, nullptr)),
      length(o.length),
      generation(o.generation),
      lines(std::move(o.lines)),
      jumps(std::move(o.jumps)),
      parameters(std::move(o.parameters)) {}

Procedure::~Procedure() {
    // The lock refers to the block, so it has to go before unload frees it.
    lock.reset();
    unload();
}

void Procedure::unload() {
    // A block of an earlier arena, or of one already shut down, is only forgotten. Name and file
    // offset stay, so the code can be read again.
    if (block && generation == mem::memory_generation() && mem::memory_ready()) mem::handle_free(block);
    block = nullptr;
    loaded = false;
    length = 0;
    lines.clear();
    jumps.clear();
    // The readers point into the code just freed and must not outlive it.
    readers.clear();
    readers_base = nullptr;
    parameters = {};
}

CodeLock::CodeLock(Procedure& p) : p_(&p) {
    // Only the first holder locks the block. A procedure that calls itself raises running to 2
    // under the same lock, and the last release drops it. The code must be loaded before this.
    if (p.running++ == 0) p.lock.emplace(p.block);
}

void CodeLock::release() {
    if (!p_) return;
    if (--p_->running == 0) {
        if (p_->generation == mem::memory_generation()) p_->lock.reset();
        else {
            // The arena was replaced while the code was held, so the lock lets go of its handle
            // first and its destructor leaves the new arena alone.
            p_->lock->forget();
            p_->lock.reset();
        }
    }
    p_ = nullptr;
}

uint32_t cached_code_bytes() {
    uint32_t total = 0;
    cache().each_procedure([&](Procedure& q) {
        if (q.block && q.generation == mem::memory_generation()) total += q.length;
    });
    return total;
}

ProgramPtr cached_program(std::string_view name) {
    std::string n = vars::normal_name(name);
    for (const ProgramPtr& p : cache().programs)
        if (p->name == n) return p;
    return nullptr;
}

void drop_cached_object(std::string_view object) {
    std::string key = host_key(object);
    auto& v = cache().programs;
    // This removes the cache's pointer only; a frame still running the program holds its own and
    // keeps the old code until it ends.
    v.erase(std::remove_if(v.begin(), v.end(), [&](const ProgramPtr& p) { return host_key(p->object) == key; }),
            v.end());
    if (cache().procedure_file && host_key(cache().procedure_file->object) == key) {
        // The procedure file stays open under its name; it is read again.
        std::string name = cache().procedure_file->object;
        cache().procedure_file.reset();
        try {
            cache().procedure_file = load_program(name);
        } catch (...) {
        }
    }
}

void clear_program_cache() {
    cache().programs.clear();
    cache().procedure_file.reset();
}

std::size_t cached_programs() { return cache().programs.size(); }

ProgramPtr load_program(std::string_view written) {
    platform::NameParts parts = platform::split_name(written);
    bool explicit_ext = !parts.ext.empty() && parts.ext != ".";
    std::string base_name = vars::normal_name(parts.name);
    // A cached program is returned before the disk is looked at, so file dates are compared only
    // for programs not in the cache.
    if (ProgramPtr p = cached_program(base_name)) return p;
    platform::NameParts object_parts = parts;
    object_parts.ext = ".TQX";
    std::string object_written = platform::join_name(object_parts);
    platform::NameParts source_parts = parts;
    // "TEST" and "TEST.TQX" both look for TEST.PRG as the source, while another extension is kept:
    // "TEST.TXT" compiles TEST.TXT into TEST.TQX.
    if (!explicit_ext || upper_ascii(parts.ext) == ".TQX") source_parts.ext = ".PRG";
    std::string source_written = platform::join_name(source_parts);

    std::string object = along_path(object_written);
    std::string source = along_path(source_written);
    if (!object.empty() && settings().development && !source.empty()) {
        // A source written in the same instant as its object may be the
        // newer one: only an older source keeps the object.
        auto so = platform::file_info(source), ob = platform::file_info(object);
        if (so && ob && so->modified_ns >= ob->modified_ns) {
            CompileOptions o;
            o.source = source;
            o.object = object;
            o.log_errors = settings().logerrors;
            compile_file(o);
        }
    }
    if (object.empty()) {
        if (source.empty()) raise_error(err::FILE_DOES_NOT_EXIST);
        // The new object goes beside the source that was found: C:\APP\TEST.PRG gives
        // C:\APP\TEST.TQX.
        platform::NameParts sp = platform::split_name(source);
        sp.ext = ".TQX";
        object = platform::join_name(sp);
        CompileOptions o;
        o.source = source;
        o.object = object;
        o.log_errors = settings().logerrors;
        compile_file(o);
    }
    // Cached only once it has been read, so a load that raises an error adds nothing to the cache.
    ProgramPtr p = read_program(base_name, object, source);
    cache().programs.push_back(p);
    return p;
}

void set_procedure_file(std::string_view name) {
    if (name.empty()) {
        cache().procedure_file.reset();
        return;
    }
    // Loading comes before the assignment, so when it raises an error the previous procedure file
    // stays open.
    cache().procedure_file = load_program(name);
}

ProgramPtr procedure_file() { return cache().procedure_file; }

}  // namespace tarnic::prog
