#pragma once
// Named properties readable and writable as text, and the publish-and-subscribe pipes
// through which results logs tell their subscribers of changes.
#include <cstdint>

#include "core/kuid/kuid.h"
#include "vex/base/memory.h"
#include "vex/base/pstring.h"
#include "vex/base/string.h"

class IdentifiableType {
public:
    virtual ~IdentifiableType() = default;
};

class KorvalProperty : public IdentifiableType {
public:
    explicit KorvalProperty(const Vex::PString& name) : name_(name) {}
    ~KorvalProperty() override = default;

    virtual KorvalProperty* AddReference() = 0;
    virtual void ReleaseReference() {}
    virtual void SetFromText(const char* /*text*/) {}
    virtual void GetText(Vex::String& out) const { out.clear(); }
    virtual void Unused(void* /*argument*/) {}

    const Vex::PString& GetName() const { return name_; }

private:
    Vex::PString name_;
};

class KorvalPropertyRefCounted : public KorvalProperty, public Vex::ReferenceCount {
public:
    using KorvalProperty::KorvalProperty;
    KorvalProperty* AddReference() override;
    void ReleaseReference() override;
};

// The asset an entry is about; the commands name it "AssetID".
class KorvalPropertyAssetID : public KorvalPropertyRefCounted {
public:
    KorvalPropertyAssetID(const Vex::PString& name, int32_t userId, int32_t contentId, int32_t version);
    KorvalPropertyAssetID(const Vex::PString& name, const KUID& kuid);
    void SetFromText(const char* text) override;     // lenient parse
    void GetText(Vex::String& out) const override;   // tag form
    const KUID& GetKUID() const { return kuid_; }

private:
    KUID kuid_;
};

// A pointer to a property that holds one reference, or nothing.
class KorvalPropertyRef {
public:
    KorvalPropertyRef() = default;
    explicit KorvalPropertyRef(KorvalProperty* property);   // takes a reference
    KorvalPropertyRef(const KorvalPropertyRef& other);
    KorvalPropertyRef& operator=(const KorvalPropertyRef& other);  // self-assignment safe
    ~KorvalPropertyRef();

    void Adopt(KorvalProperty* property);   // takes over without a new reference
    void Clear();                            // empties without releasing
    void Release();                          // releases and empties
    bool IsEmpty() const { return property_ == nullptr; }
    KorvalProperty* Get() const { return property_; }
    Vex::String GetText() const;             // empty text when empty

private:
    KorvalProperty* property_ = nullptr;
};

struct NuMessageData {
    Vex::PString name;      // "list-updated", "list-destroyed" or "pipe-closed"
    uintptr_t sender = 0;   // the publishing object, or a closed pipe's parameter
};

class NuMessagePipe;
class NuMessageRecipient;

// A publisher's list of pipes: the first and the last (both null when empty).
struct NuMessagePipeList {
    NuMessagePipe* first = nullptr;
    NuMessagePipe* last = nullptr;
};

class NuMessagePipe {
public:
    NuMessagePipe() = default;
    NuMessagePipe(const NuMessagePipe&) = delete;
    NuMessagePipe& operator=(const NuMessagePipe&) = delete;
    // A pipe that goes away is closed first, so no list is left pointing at it.
    ~NuMessagePipe();

    NuMessagePipe* previous = nullptr;
    NuMessagePipe* next = nullptr;
    NuMessagePipeList* list = nullptr;   // null while unlinked
    NuMessagePipe* partner = this;
    NuMessageRecipient* source = nullptr;
    uintptr_t parameter = 0;              // the subscribing recipient

    // Inserts the pipe at the head of the publisher's list.
    void LinkTo(NuMessageRecipient* publisher, NuMessageRecipient* subscriber);
    // Clears the source, unlinks, and tells the former source "pipe-closed".
    void Close();
};

class NuMessageRecipient {
public:
    NuMessageRecipient() = default;
    NuMessageRecipient(const NuMessageRecipient&) = delete;
    NuMessageRecipient& operator=(const NuMessageRecipient&) = delete;

    virtual NuMessageRecipient* GetForwardTarget() { return nullptr; }
    virtual int32_t Receive(const NuMessageData& message);
    virtual ~NuMessageRecipient();   // closes every pipe still in the list
    virtual int32_t Unused() { return 0; }

    NuMessagePipeList& Pipes() { return pipes_; }
    // Delivers to every subscriber from the head of the list; safe when a subscriber
    // closes its own pipe inside Receive.
    void Publish(const NuMessageData& message);

private:
    NuMessagePipeList pipes_;
};
