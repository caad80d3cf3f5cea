class E
{
  void F(void)
  {
    int i; float f; bool b; string s; int[] ia; float[] fa; object o;
    f = i + f;
    b + i;
    s = s + i + f + b;
    i == null;
    b = o == null;
    -b;
    5++;
    ~f;
    i = s[0];
    i = ia.size();
    ia.copy(fa);
    i[0];
    ia[f];
    s[b,];
    s[,f];
    3[1,2];
    i.size();
    i.isclass(E);
    o.isclass(Nope);
    i.copy(ia);
    ia.copy(i);
    i = x;
    5 = i;
    i = s;
    i = b + i;
  }
};
