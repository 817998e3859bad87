// Standard input as libsndfile can read it. libsndfile reads FLAC and CAF only from a file it
// can seek in: from a pipe, FLAC "loses sync" (the bytes libsndfile took to recognise the format
// never reach the decoder) and CAF yields no frames. Such a stream is first copied into an
// unlinked temporary file, which disappears with its descriptor whatever ends the program; every
// other stream is read as it comes.
#pragma once

class StandardInput {
public:
    // Looks at the first bytes of standard input without taking them (when it is a pipe) and
    // copies a FLAC or CAF stream aside. Throws ToolkitError (input file) when the copy fails.
    StandardInput();
    ~StandardInput();
    StandardInput(const StandardInput&) = delete;
    StandardInput& operator=(const StandardInput&) = delete;

    // The descriptor to read: standard input itself, or the copy (this object's to close).
    int Descriptor() const noexcept;

private:
    int mCopy = -1;
};
