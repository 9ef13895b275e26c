// The object lists of each control kind: each creates its kind's controls on the owner from the
// objects' descriptions (bitmaps, buttons, links, labels, text boxes, language boxes, result lists
// and animations).
#pragma once

#include "CObjectList.h"

class CBitmapObjectList : public CObjectList {
 public:
  ~CBitmapObjectList() override { Clear(); }
  bool Create() override;
};

class CButtonObjectList : public CObjectList {
 public:
  ~CButtonObjectList() override { Clear(); }
  bool Create() override;
};

class CLinkObjectList : public CObjectList {
 public:
  ~CLinkObjectList() override { Clear(); }
  bool Create() override;
};

class CStaticObjectList : public CObjectList {
 public:
  ~CStaticObjectList() override { Clear(); }
  bool Create() override;
};

class CEditObjectList : public CObjectList {
 public:
  ~CEditObjectList() override { Clear(); }
  bool Create() override;
};

class CLangObjectList : public CObjectList {
 public:
  ~CLangObjectList() override { Clear(); }
  bool Create() override;
};

class CResultObjectList : public CObjectList {
 public:
  ~CResultObjectList() override { Clear(); }
  bool Create() override;
};

class CAviObjectList : public CObjectList {
 public:
  ~CAviObjectList() override { Clear(); }
  bool Create() override;
};
