class Base {};
class Derived isclass Base {};
class Unrelated {};
class T
{
  void F(void)
  {
    Base b; Derived d; Unrelated u; int i; string s;
    b = d;
    d = b;
    d = cast<Derived> b;
    b = cast<Base> d;
    (int)s;
    s = (string)i;
    cast<Base> i;
    cast<Derived> u;
    u = d;
    Missing m;
    b = m;
  }
};
