// CSkinHelper: the empty polymorphic base of every object description and skinned control.
#pragma once

class CSkinHelper {
 public:
  virtual ~CSkinHelper() {}
};
