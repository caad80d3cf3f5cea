#pragma once
// One node of a config's validation against the kind schema.
//
// Stand-in: only the node's name exists here, which is all the data manager and the error
// handler need of a node; the schema side, the tag walk and the checks come with the kind
// schema work.
#include "vex/base/pstring.h"

namespace KexLib {

class Container {
public:
    explicit Container(const Vex::PString& name) : name_(name) {}
    const Vex::PString& GetName() const { return name_; }

private:
    Vex::PString name_;
};

} // namespace KexLib
