/*
 * Answers run-time class questions by following the linked class records up to CObject.
 */
#include "mfc/object.h"

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass *pBaseClass) const {
    // Starting at this record makes a class count as derived from itself; a null argument yields
    // false.
    for (const CRuntimeClass *c = this; c != nullptr; c = c->m_pBaseClass) {
        if (c == pBaseClass) {
            return true;
        }
    }
    return false;
}

const CRuntimeClass CObject::classCObject = {"CObject", nullptr};

CObject::~CObject() = default;

const CRuntimeClass *CObject::GetRuntimeClass() const {
    return &classCObject;
}

bool CObject::IsKindOf(const CRuntimeClass *pClass) const {
    return pClass != nullptr && GetRuntimeClass()->IsDerivedFrom(pClass);
}
